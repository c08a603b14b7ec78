#pragma once

#include "codecs/BlockCodec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace codecs::implode {

/// A decoder's output, in batches, behind the bytes that matches copy from. Before the data these are zeros.
class History {
public:
    static constexpr std::size_t kMaxDistance = 8192;
    static constexpr std::size_t kMaxLength = 518;

    History() { std::fill_n(m_bytes.begin(), kMaxDistance, 0); }

    /// While the batch is not full, any one literal or match fits.
    bool isFull() const { return m_end >= kMaxDistance + kBatchSize; }

    void put(std::uint8_t byte) { m_bytes[m_end++] = byte; }

    void copy(std::size_t distance, std::size_t length)
    {
        std::uint8_t* out = &m_bytes[m_end];
        m_end += length;
        for (; length > 0; --length, ++out)
            *out = *(out - distance);
    }

    /// The bytes that have not been handed over.
    std::span<const std::uint8_t> pending() const { return {m_bytes.data() + m_delivered, m_end - m_delivered}; }

    /// Begins a new batch once a full one has been handed over.
    void markDelivered(std::size_t count)
    {
        m_delivered += count;
        if (isFull() && m_delivered == m_end) {
            std::copy_n(&m_bytes[m_end - kMaxDistance], kMaxDistance, m_bytes.begin());
            m_delivered = m_end = kMaxDistance;
        }
    }

    void deliverTo(VXCodecWrite write, void* context)
    {
        const auto bytes = pending();
        if (!bytes.empty())
            write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), context);
        markDelivered(bytes.size());
    }

private:
    static constexpr std::size_t kBatchSize = 32768;

    std::size_t m_delivered = kMaxDistance;
    std::size_t m_end = kMaxDistance;
    std::array<std::uint8_t, kMaxDistance + kBatchSize + kMaxLength> m_bytes;
};

} // namespace codecs::implode
