#pragma once

#include "codecs/LittleEndian.h"
#include "codecs/deflate/Format.h"

#include <span>

namespace codecs::deflate {

/// A position, length or distance in the window. Signed, since a step along a hash chain can lead below the first
/// position, and as wide as a pointer, so that nothing has to be widened on the way to an address.
using Offset = std::ptrdiff_t;

/// A copy of earlier bytes.
struct Match {
    Offset length;
    Offset distance;
};

/// The compressor's input: the history that matches may reach, followed by the look-ahead.
struct InputWindow {
    /// The sizes that a matcher works with. They decide where matches are cut, and so are part of the output.
    struct Shape {
        Offset capacity;       ///< The window is compressed once it holds this much.
        Offset slideThreshold; ///< It slides when the position gets here,
        Offset slideAmount;    ///< by this much.
        Offset maxDistance;
        Offset maxLength;
    };

    static constexpr Offset kMaxCapacity = 114948;
    /// The compressor's farthest distance and longest match in Deflate64: 16 bits, less one value that means "none".
    static constexpr Offset kReach64 = 65534;
    /// Zeros after the data, so that hashing and comparing can read whole words.
    static constexpr Offset kPadding = 2 * sizeof(std::uint64_t);

    explicit InputWindow(const Shape& windowShape) : shape(windowShape) {}

    std::span<std::uint8_t> freeSpace() { return {bytes.data() + end, bytes.data() + shape.capacity}; }

    /// Accepts `count` bytes that were placed in the free space.
    void commit(std::size_t count)
    {
        end += static_cast<Offset>(count);
        std::fill_n(bytes.data() + end, kPadding, 0);
    }

    /// Where the current pass over the window ends.
    Offset passEnd() const { return std::min(end, shape.slideThreshold); }

    void slide()
    {
        std::copy(bytes.data() + shape.slideAmount, bytes.data() + end + kPadding, bytes.data());
        position -= shape.slideAmount;
        end -= shape.slideAmount;
    }

    const Shape shape;
    Offset position = 0; ///< The first byte that has no token yet.
    Offset end = 0;
    std::array<std::uint8_t, kMaxCapacity + kPadding> bytes;
};

/// How many bytes `a` and `b` have in common, up to `limit`, compared a word at a time. Reads into the padding.
inline Offset commonLength(const std::uint8_t* a, const std::uint8_t* b, Offset limit)
{
    Offset length = 0;
    do {
        const auto difference = loadLittle<std::uint64_t>(a + length) ^ loadLittle<std::uint64_t>(b + length);
        if (difference != 0)
            return std::min(length + std::countr_zero(difference) / 8, limit);
        length += sizeof difference;
    } while (length < limit);
    return limit;
}

} // namespace codecs::deflate
