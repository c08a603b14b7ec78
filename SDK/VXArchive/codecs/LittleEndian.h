#pragma once

#include <Arcavel/ByteOrder.h>

namespace codecs {

// Unchecked word access, for inner loops that have made sure of their margins.

template <std::unsigned_integral Word>
inline Word loadLittle(const std::uint8_t* bytes)
{
    return vxLoad<Word>(bytes, VX_LITTLE_ENDIAN);
}

template <std::unsigned_integral Word>
inline void storeLittle(std::uint8_t* bytes, Word word)
{
    vxSave(bytes, word, VX_LITTLE_ENDIAN);
}

} // namespace codecs
