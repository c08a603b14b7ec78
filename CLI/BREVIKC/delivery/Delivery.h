#pragma once

#include "BREVIKC/delivery/HeldFiles.h"

#include <Arcavel/VXString.h>

#include <span>
#include <vector>

class ZipOptions;

// Sending a finished archive away. `files` are its segments in order, held open since before the first delivery, and
// `archiveName` is what messages call it.
//
// Both report their own warnings and errors, and return true only when every file has arrived: only then may the
// caller remove the files. Neither sends an archive whose encryption raised a warning in the same run.

/// Mails each file as the attachment of a message of its own. Under ArchiveEach a failure does not end the run.
[[nodiscard]] bool emailArchive(ZipOptions& options, VXCSTR archiveName, const HeldFiles& files);

/// Uploads the files to each server that FTP and SFTP named. Its error names the file that did not arrive.
[[nodiscard]] bool ftpArchive(ZipOptions& options, VXCSTR archiveName, const HeldFiles& files);

/// Uploads the files in order to each server that FTP and SFTP named, each with its error when it does not arrive. The
/// files of one archive stop there; the archives of ArchiveEach go on, and their errors do not end the run. Returns
/// those that arrived at every server.
[[nodiscard]] std::vector<VXString> uploadInOrder(ZipOptions& options, const HeldFiles& files);
