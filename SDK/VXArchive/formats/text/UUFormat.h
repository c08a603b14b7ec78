#pragma once

// What the reader and the writer of uuencoded and XXencoded files agree on.

#include <Arcavel/VXArchiveType.h>
#include <Arcavel/VXEncoding.h>

/// The longest begin line, with its line end.
inline constexpr VXUINT32 kUUMaxLineSize = 1024;
inline constexpr VXUINT32 kUUBufferSize = 0x10000;

constexpr VX_ENCODE_TYPE vxEncodingOfArchiveType(VX_ARCHIVE_TYPE type)
{
    return type == VX_ARCHIVE_TYPE_XXE ? VX_ENCODE_XX : VX_ENCODE_UU_GRAVE;
}

constexpr VX_ARCHIVE_TYPE vxArchiveTypeOfEncoding(VX_ENCODE_TYPE encoding)
{
    return encoding == VX_ENCODE_XX ? VX_ARCHIVE_TYPE_XXE : VX_ARCHIVE_TYPE_UUE;
}
