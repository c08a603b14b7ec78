#pragma once

#include <Arcavel/VXTypes.h>

#include <bit>
#include <concepts>
#include <cstring>

// Fixed-width integers at any alignment, in an explicit byte order. Nothing here checks bounds: input from a file goes
// through ByteReader.

inline constexpr bool VX_LITTLE_ENDIAN = true;
inline constexpr bool VX_BIG_ENDIAN = false;

/// Converts between the host's byte order and the given one.
template <std::unsigned_integral T>
constexpr T vxReorderBytes(T value, bool littleEndian)
{
    if (sizeof(T) == 1 || littleEndian == (std::endian::native == std::endian::little))
        return value;
    return static_cast<T>(__builtin_bswap64(value) >> (64 - 8 * sizeof(T)));
}

template <std::unsigned_integral T>
T vxLoad(LPCBYTE source, bool littleEndian)
{
    T value;
    std::memcpy(&value, source, sizeof value);
    return vxReorderBytes(value, littleEndian);
}

/// Returns the position after the value.
template <std::unsigned_integral T>
LPBYTE vxSave(LPBYTE target, T value, bool littleEndian)
{
    value = vxReorderBytes(value, littleEndian);
    std::memcpy(target, &value, sizeof value);
    return target + sizeof value;
}

inline VXUINT16 vxLoadUINT16(LPCBYTE source, bool littleEndian)
{
    return vxLoad<VXUINT16>(source, littleEndian);
}

inline VXUINT32 vxLoadUINT32(LPCBYTE source, bool littleEndian)
{
    return vxLoad<VXUINT32>(source, littleEndian);
}

inline VXUINT64 vxLoadUINT64(LPCBYTE source, bool littleEndian)
{
    return vxLoad<VXUINT64>(source, littleEndian);
}

inline LPBYTE vxSaveUINT16(LPBYTE target, VXUINT16 value, bool littleEndian)
{
    return vxSave(target, value, littleEndian);
}

inline LPBYTE vxSaveUINT32(LPBYTE target, VXUINT32 value, bool littleEndian)
{
    return vxSave(target, value, littleEndian);
}

inline LPBYTE vxSaveUINT64(LPBYTE target, VXUINT64 value, bool littleEndian)
{
    return vxSave(target, value, littleEndian);
}
