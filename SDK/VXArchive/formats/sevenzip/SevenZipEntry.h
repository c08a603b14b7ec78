#pragma once

#include <Arcavel/VXDate.h>
#include <Arcavel/VXString.h>

#include <optional>

/// What the 7-Zip library knows of one entry.
struct SevenZipEntry {
    VXString path;
    bool isFolder = false;
    bool isEncrypted = false;
    bool isAnti = false;     ///< Only records, in an update of another archive, that the entry was deleted.
    VXUINT32 attributes = 0; ///< With the UNIX mode in the high half, if there is one.
    VXUINT64 size = 0;
    VXUINT64 packedSize = 0;          ///< Of a solid block, given for its first entry.
    std::optional<VXDate> modifyDate; ///< Nothing when the entry stores none.
    std::optional<VXUINT32> checkSum;
    VXString methods; ///< Separated by blanks.
};
