#pragma once

// What happens to a finished archive. MoveArchive removes it after the last step, and only if every step has worked.

#include "BREVIKC/commands/RemoveFiles.h"
#include "BREVIKC/delivery/HeldFiles.h"

#include <Arcavel/VXString.h>

#include <span>

class ZipFile;

/// What became of an archive that Add has just saved.
enum class Delivery {
    failed, ///< An upload or a mail did not arrive; the archive stays.
    kept, ///< All that was asked has worked so far, and the archive stays: nothing moves it, or ArchiveEach's upload is
          ///< still to come.
    moved, ///< Sent or encoded into another file, and then removed under MoveArchive.
};

/// Encodes, uploads and mails the archive that Add has just saved, as far as the options ask for it.
Delivery deliverNewArchive(ZipFile& zip);

/// Prints the header of a command that takes an archive as it is. A split archive is opened as well, since only its
/// directory names the other segments. False when it could not be opened; the error has been reported.
bool prepareExistingArchive(ZipFile& zip);

/// The commands that upload or mail an archive as it is.
void deliverExistingArchive(ZipFile& zip);

/// Uploads all the archives that ArchiveEach has made in one transfer, one archive's files held at a time. Returns the
/// files that arrived.
std::vector<VXString> uploadArchives(ZipFile& zip, HeldFiles& files);
