#pragma once

#include "codecs/LittleEndian.h"
#include "codecs/deflate/Format.h"

#include <span>

namespace codecs::deflate {

/// A copy of earlier bytes.
struct Match {
    int length;
    int distance;
};

/// The compressor's input: the history that matches may reach, followed by the look-ahead. Positions are signed, since
/// a step along a hash chain can lead below the first one.
struct InputWindow {
    /// The sizes that a matcher works with. They decide where matches are cut, and so are part of the output.
    struct Shape {
        int capacity;       ///< The window is compressed once it holds this much.
        int slideThreshold; ///< It slides when the position gets here,
        int slideAmount;    ///< by this much.
        int maxDistance;
        int maxLength;
    };

    static constexpr int kMaxCapacity = 114948;
    /// The compressor's farthest distance and longest match in Deflate64: 16 bits, less one value that means "none".
    static constexpr int kReach64 = 65534;
    /// Zeros after the data, so that hashing and comparing can read whole words.
    static constexpr int kPadding = 2 * sizeof(std::uint64_t);

    explicit InputWindow(const Shape& windowShape) : shape(windowShape) {}

    std::span<std::uint8_t> freeSpace() { return {bytes.data() + end, bytes.data() + shape.capacity}; }

    /// Accepts `count` bytes that were placed in the free space.
    void commit(std::size_t count)
    {
        end += static_cast<int>(count);
        std::fill_n(bytes.data() + end, kPadding, 0);
    }

    /// Where the current pass over the window ends.
    int passEnd() const { return std::min(end, shape.slideThreshold); }

    void slide()
    {
        std::copy(bytes.data() + shape.slideAmount, bytes.data() + end + kPadding, bytes.data());
        position -= shape.slideAmount;
        end -= shape.slideAmount;
    }

    const Shape shape;
    int position = 0; ///< The first byte that has no token yet.
    int end = 0;
    std::array<std::uint8_t, kMaxCapacity + kPadding> bytes;
};

/// How many bytes `a` and `b` have in common, up to `limit`, compared a word at a time. Reads into the padding.
inline int commonLength(const std::uint8_t* a, const std::uint8_t* b, int limit)
{
    int length = 0;
    do {
        const auto difference = loadLittle<std::uint64_t>(a + length) ^ loadLittle<std::uint64_t>(b + length);
        if (difference != 0)
            return std::min(length + std::countr_zero(difference) / 8, limit);
        length += sizeof difference;
    } while (length < limit);
    return limit;
}

} // namespace codecs::deflate
