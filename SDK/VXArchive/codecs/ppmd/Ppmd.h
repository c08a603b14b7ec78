#pragma once

#include "codecs/ByteChannel.h"

/// PPMd variant I, revision 1: ZIP method 98. Runs share nothing, so any number may go on at once.
namespace codecs::ppmd {

inline constexpr unsigned kMinOrder = 2;
inline constexpr unsigned kMaxOrder = 16;

/// What the model does when its heap is full.
enum class Restoration {
    Restart = 0,
    CutOff = 1,
    Freeze = 2,
};

struct Parameters {
    /// From kMinOrder to kMaxOrder.
    unsigned order;
    /// A multiple of 4, and at least some tens of KiB.
    std::uint32_t heapSize;
    Restoration restoration;
};

// Both return false when the range coder runs out of precision, which only crafted data achieves. Other damage decodes
// to wrong bytes. They throw std::bad_alloc without memory for the heap, let what the channels throw pass, and do not
// flush their output.

/// Codes all of `plain` and an end mark.
[[nodiscard]] bool EncodeFile(const Parameters& parameters, InputChannel& plain, OutputChannel& encoded);
/// Decodes up to the end mark or the end of `encoded`.
[[nodiscard]] bool DecodeFile(const Parameters& parameters, InputChannel& encoded, OutputChannel& plain);

} // namespace codecs::ppmd
