#pragma once

#include <Arcavel/VXFileWipe.h>

class FileStream;
class VXArchiveContext;
class VXArchiveRootFolder;

/// vxReplaceArchiveFile for a finished temporary file that has no name yet (FileStream::nameless), which it keeps
/// open: it is synced as it is, and takes the archive's name in one step where none has it, or a name beside the
/// archive only to be renamed over it at once; across file systems it is copied, with the size and mode of the open
/// file, to a file that is nameless there until it is complete. So a killed run leaves a file neither where it was made
/// nor beside the archive. A copy that fails raises what stopped it, naming the archive, which is as it was; the
/// temporary file is still nameless, and goes as it is closed. Whatever keeps the new file from the archive's name is
/// raised as VX_E_FILE_CANNOT_DELETE naming the archive, with the system's error.
void vxReplaceArchiveFileBy(VXArchiveContext* context, VXArchiveRootFolder* archive, VXCSTR archiveName,
                            FileStream& temp, VX_FILE_WIPE fileWipe);
