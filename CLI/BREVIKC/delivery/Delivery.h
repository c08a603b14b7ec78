#pragma once

#include "BREVIKC/delivery/HeldFiles.h"

#include <Arcavel/VXString.h>

#include <span>
#include <vector>

class ZipOptions;

// Sending finished archives away. `files` holds their files in order, from before the first delivery of each, and
// `archiveName` is what messages call the archive.
//
// Each reports its own warnings and errors: an error names the file that did not arrive and why. Neither sends an
// archive whose encryption raised a warning in the same run.

/// Mails each file of the one archive that `files` holds as the attachment of a message of its own. Returns true only
/// when every file has arrived: only then may the caller remove the files. Under ArchiveEach a failure does not end the
/// run.
[[nodiscard]] bool emailArchive(ZipOptions& options, VXCSTR archiveName, const HeldFiles& files);

/// Uploads the files of the one archive that `files` holds to each server that FTP and SFTP named. True when every
/// file has arrived, as for the mail.
[[nodiscard]] bool ftpArchive(ZipOptions& options, VXCSTR archiveName, HeldFiles& files);

/// Uploads the files of each archive in order to each server that FTP and SFTP named, holding one archive's files at a
/// time. The files of one archive stop at the first that does not arrive; the archives of ArchiveEach go on, and their
/// errors do not end the run. Returns the files that arrived at every server.
[[nodiscard]] std::vector<VXString> uploadInOrder(ZipOptions& options, HeldFiles& files);
