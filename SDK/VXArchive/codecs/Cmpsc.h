#pragma once

#include "codecs/BlockCodec.h"

#include <span>

// Expansion of z/OS CMPSC (ZIP method 16): symbols of one width, most significant bit first, that stand for a byte or
// for an entry of an expansion dictionary in the format of the z/Architecture compression call.

inline constexpr std::size_t VX_CMPSC_ENTRY_SIZE = 8;
inline constexpr std::size_t VX_CMPSC_MAX_EXPANSION = 260;

/// Writes the bytes that `symbol` stands for and returns their count, or `CMP_INVALID_CODE` when the dictionary cannot
/// expand it. Any dictionary is safe to give to it.
int CMPSC_ExpandSymbol(unsigned symbol, std::span<const std::uint8_t> dictionary,
                       std::span<std::uint8_t, VX_CMPSC_MAX_EXPANSION> expansion);

/// The work-area size of `vxzoscmpsc_init`.
std::uint32_t vxGetZOSCMPSCBufferSize();

/// Starts a stream of symbols of 9 to 13 bits. The dictionary must outlive it.
void vxzoscmpsc_init(VXCodecRead read, void* work, void* context, unsigned symbolBits,
                     std::span<const std::uint8_t> dictionary);

/// Fills `buffer`, short only at the end of the data or at a bad symbol. Returns `CMP_NO_ERROR` or `CMP_INVALID_CODE`.
int vxzoscmpsc_read(void* work, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* produced);
