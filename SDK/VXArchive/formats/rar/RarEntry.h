#pragma once

#include <Arcavel/VXDate.h>
#include <Arcavel/VXString.h>

#include <optional>
#include <vector>

/// A stretch of packed data in one volume.
struct RarExtent {
    VXUINT32 volume;
    VXUINT64 offset;
    VXUINT64 size;
};

/// What the headers of a file or folder say, in either generation of the format.
struct RarEntry {
    static constexpr unsigned kStored = 0;

    VXUINT64 packedSize() const
    {
        VXUINT64 sum = 0;
        for (const RarExtent& extent : extents)
            sum += extent.size;
        return sum;
    }

    VXString name;
    bool isFolder = false;
    VXUINT32 attributes = 0;          ///< MS-DOS bits in the low half, or a UNIX mode in the high half.
    std::optional<VXDate> modifyDate; ///< Nothing when the entry stores none.
    VXUINT64 size = 0;
    std::optional<VXUINT32> crc;
    VXBuffer hash; ///< BLAKE2sp, which may stand in for the CRC.
    std::vector<RarExtent> extents;

    unsigned method = kStored; ///< From 1, the fastest, to 5.
    VXUINT64 dictionary = 0;   ///< As RAR 5 codes its size.
    bool isSolid = false;      ///< Its data go on from those of the entry before.
    bool isEncrypted = false;
    bool isDatalessLink = false; ///< A symbolic link whose target is in the header.
    bool isContinuation = false;
    bool continuesLater = false;
    /// Its header, or that of one of its parts, fails its CRC: what it says may be wrong, and where the next header
    /// begins is not known.
    bool hasDamagedHeader = false;
    /// A record of its header is sound as a whole but holds what the format does not: the entry is read all the same,
    /// and said to be damaged.
    bool hasDamagedRecord = false;
    /// Why its data cannot be had here; null when they can.
    const char* obstacle = nullptr;
};
