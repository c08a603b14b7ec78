#pragma once

#include <Arcavel/VXTypes.h>

#include <algorithm>
#include <cstring>

// Steps that the streams share when they hand out what they have buffered.

inline VXMutableBytes mutableBytes(void* buffer, std::size_t size)
{
    return {static_cast<LPBYTE>(buffer), size};
}

/// Copies as many bytes as fit, takes them off the front of both spans, and returns how many they were.
inline VXUINT32 moveBytes(VXBytes& from, VXMutableBytes& to)
{
    const std::size_t count = std::min(from.size(), to.size());
    if (count != 0)
        std::memcpy(to.data(), from.data(), count);
    from = from.subspan(count);
    to = to.subspan(count);
    return static_cast<VXUINT32>(count);
}

/// The size of a span that is known to be one read or write long at most.
inline VXUINT32 size32(VXBytes bytes)
{
    return static_cast<VXUINT32>(bytes.size());
}
