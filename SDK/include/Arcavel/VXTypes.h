#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

using VXBOOL = bool;
using VXBYTE = unsigned char;
using VXINT16 = std::int16_t;
using VXINT32 = std::int32_t;
using VXINT64 = std::int64_t;
using VXUINT8 = std::uint8_t;
using VXUINT16 = std::uint16_t;
using VXUINT32 = std::uint32_t;
using VXUINT64 = std::uint64_t;

using VXCHAR = wchar_t;
using VXSTR = VXCHAR*;
using VXCSTR = const VXCHAR*;
using LPBYTE = VXBYTE*;
using LPCBYTE = const VXBYTE*;

/// Bytes that belong to someone else.
using VXBytes = std::span<const VXBYTE>;
using VXMutableBytes = std::span<VXBYTE>;

inline constexpr VXUINT16 VXUINT16_MAX = UINT16_MAX;
inline constexpr VXUINT32 VXUINT32_MAX = UINT32_MAX;
inline constexpr VXUINT64 VXUINT64_MAX = UINT64_MAX;

/// As a length: up to the terminator. As the result of a search: not found.
inline constexpr VXUINT32 VX_NPOS = VXUINT32_MAX;

/// Code pages of 8-bit text. The first two both stand for the locale's code set.
inline constexpr VXUINT32 VX_CP_ANSI = 0;
inline constexpr VXUINT32 VX_CP_OEM = 1;
inline constexpr VXUINT32 VX_CP_UTF8 = 65001;

/// Views raw memory as bytes.
inline VXBytes vxBytes(const void* data, std::size_t size)
{
    return {static_cast<LPCBYTE>(data), size};
}
