#pragma once

#include <Arcavel/VXTypes.h>

class VXArchiveContext;
class VXArchiveItem;
class VXArchiveRootFolder;
class VXStream;

/// How often, and with what, data are overwritten before they are deleted. Any other value acts as "random".
enum VX_FILE_WIPE : VXUINT32 {
    VX_FILE_WIPE_NONE = 0,
    VX_FILE_WIPE_RANDOM = 1,  ///< one random byte value
    VX_FILE_WIPE_NSA = 2,     ///< three times 0x00, three times 0xFF, then 0xF6
    VX_FILE_WIPE_DOD5220 = 3, ///< 0x00, 0xFF, then a random byte value
};

/// Overwrites and deletes a file or a whole folder tree. Only regular files are overwritten; symbolic links, which
/// are never followed, and special files are just removed. False when the name does not exist or is still there
/// afterwards. A failure to overwrite raises; a file that is still intact then has its own name.
/// `context` receives the progress, and `archive` and `item` are only handed on to it; all three may be null.
VXBOOL vxFileWipe(VXArchiveContext* context, VXArchiveRootFolder* archive, VXArchiveItem* item, VXCSTR fileName,
                  VX_FILE_WIPE strength);

/// Overwrites all of a writable, seekable stream; a file's passes each reach the disk. `name` is for the progress
/// listeners. Returns true: failures raise.
VXBOOL vxFileWipeStream(VXArchiveContext* context, VXArchiveRootFolder* archive, VXArchiveItem* item, VXCSTR name,
                        VXStream* stream, VX_FILE_WIPE strength);
