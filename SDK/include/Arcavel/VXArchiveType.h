#pragma once

#include <Arcavel/VXTypes.h>

/// The format of an archive. A value of 256 or more names an archive inside another one:
/// the high part is the outer format, the low byte the inner one.
enum VX_ARCHIVE_TYPE : VXINT32 {
    VX_ARCHIVE_TYPE_ZIP = 0, ///< Read through its central directory.
    VX_ARCHIVE_TYPE_BZIP2 = 1,
    VX_ARCHIVE_TYPE_CAB = 2, ///< Detected only.
    VX_ARCHIVE_TYPE_GZIP = 3,
    VX_ARCHIVE_TYPE_TAR = 4, ///< Headers without the ustar magic.
    VX_ARCHIVE_TYPE_TAR_USTAR = 5,
    VX_ARCHIVE_TYPE_TAR_GNU = 6,
    VX_ARCHIVE_TYPE_TAR_PAX = 7,
    VX_ARCHIVE_TYPE_RAR = 8,
    VX_ARCHIVE_TYPE_LZH = 9,
    VX_ARCHIVE_TYPE_ARJ = 10,
    VX_ARCHIVE_TYPE_UUE = 11,
    VX_ARCHIVE_TYPE_XXE = 12,
    VX_ARCHIVE_TYPE_HQX = 14,
    VX_ARCHIVE_TYPE_ZIP_LOCAL = 17, ///< ZIP, read through its local headers.
    VX_ARCHIVE_TYPE_Z = 19,
    VX_ARCHIVE_TYPE_7ZIP = 21,
    VX_ARCHIVE_TYPE_HIGH_SIERRA = 22,
    VX_ARCHIVE_TYPE_ISO = 23,
    VX_ARCHIVE_TYPE_UDF = 24,
    VX_ARCHIVE_TYPE_OPENPGP = 25,
    VX_ARCHIVE_TYPE_UNKNOWN = 255, ///< Opening detects the format first.
    VX_ARCHIVE_TYPE_TBZ = VX_ARCHIVE_TYPE_BZIP2 << 8 | VX_ARCHIVE_TYPE_TAR,
    VX_ARCHIVE_TYPE_TGZ = VX_ARCHIVE_TYPE_GZIP << 8 | VX_ARCHIVE_TYPE_TAR,
    VX_ARCHIVE_TYPE_OPENPGP_TAR = VX_ARCHIVE_TYPE_OPENPGP << 8 | VX_ARCHIVE_TYPE_TAR,
};

/// True for the four plain tar dialects, false for a tar inside another format.
constexpr bool vxIsTarType(VX_ARCHIVE_TYPE type)
{
    return type >= VX_ARCHIVE_TYPE_TAR && type <= VX_ARCHIVE_TYPE_TAR_PAX;
}

constexpr bool vxIsCompoundType(VX_ARCHIVE_TYPE type)
{
    return type > VX_ARCHIVE_TYPE_UNKNOWN;
}

/// The container of a compound type. Meaningless for any other type.
constexpr VX_ARCHIVE_TYPE vxOuterArchiveType(VX_ARCHIVE_TYPE type)
{
    return static_cast<VX_ARCHIVE_TYPE>(type >> 8);
}

/// The archive inside a compound type; any other type is returned as it is.
constexpr VX_ARCHIVE_TYPE vxInnerArchiveType(VX_ARCHIVE_TYPE type)
{
    return static_cast<VX_ARCHIVE_TYPE>(type & 0xFF);
}
