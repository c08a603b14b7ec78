#pragma once

#include "codecs/BlockCodec.h"

// The LZ77 schemes of LHA and ARJ. Their data have no end mark, so the caller gives the size. The call-backs may throw.
//
// Both functions return false, after writing what came before, when the data are corrupt or end too early.

namespace codecs {

/// What differs between the methods that send Huffman codes block by block.
struct LzhMethod {
    std::uint32_t windowSize;
    unsigned positionSymbols;
    unsigned positionCountBits; ///< The width of the field that says how many of them have a code.
};

inline constexpr LzhMethod kLh4{4096, 13, 4};
inline constexpr LzhMethod kLh5{8192, 14, 4};
inline constexpr LzhMethod kLh6{32768, 16, 5};
inline constexpr LzhMethod kLh7{65536, 17, 5};
/// ARJ's methods 1 to 3.
inline constexpr LzhMethod kArj{26624, 17, 5};

bool expandLzh(const LzhMethod& method, std::uint64_t size, VXCodecRead read, VXCodecWrite write, void* context);

/// ARJ's method 4, whose codes are fixed.
bool expandArjFast(std::uint64_t size, VXCodecRead read, VXCodecWrite write, void* context);

/// LHA's "-lz5-": plain LZSS over a 4096-byte ring that starts out filled with a fixed pattern, without Huffman codes.
bool expandLz5(std::uint64_t size, VXCodecRead read, VXCodecWrite write, void* context);

} // namespace codecs
