#pragma once

#include <Arcavel/VXDate.h>
#include <Arcavel/VXStream.h>

#include <string>

/// What the header of an LHA entry says, at level 0, 1 or 2, with its extended headers.
struct LhaHeader {
    enum class Outcome {
        entry,
        end, ///< The end mark, or no further byte.
        cut, ///< The stream ends inside the header.
    };

    /// Fills a new record and leaves the stream at the entry's data. Raises `VX_E_LZH_HEADER` for damage, except
    /// for a header that parses but fails its own CRC or sum: that one is read, and `isDamaged` says so.
    Outcome read(VXStream* archive);

    bool isFolder() const { return method == "-lhd-" && linkTarget.empty(); }
    bool isLink() const { return !linkTarget.empty(); }
    bool isStored() const { return method == "-lh0-" || method == "-lz4-"; }

    std::string method;
    std::string name;
    /// Of a symbolic link, which UNIX writers store as a folder named `name|target`.
    std::string linkTarget;
    VXUINT64 compressSize = 0;
    VXUINT64 size = 0;
    VXUINT16 crc = 0;
    /// The id of the system that made the entry; 0 for none.
    VXBYTE system = 0;
    /// The header's CRC or sum does not match: any of its values, the sizes included, may be wrong.
    bool isDamaged = false;
    VXUINT16 dosAttributes = 0;
    VXUINT16 mode = 0;
    VXUINT16 userId = 0;
    VXUINT16 groupId = 0;
    VXDate modifyDate;
    VXDate createDate;
    VXDate accessDate;
};
