#include "codecs/deflate/HashChains.h"

namespace codecs::deflate {

// The heads are cleared when the first positions are indexed, once it is known how many there are.
HashChains::HashChains() = default;

void HashChains::index(const InputWindow& window)
{
    if (!m_headsCleared)
        clearHeadsFor(window);
    const std::uint8_t* const bytes = window.bytes.data();
    std::uint16_t* const steps = m_steps.data();
    const int end = window.end;

    // Older bytes need no masking out: they move beyond the bits that choose the head.
    std::uint32_t hash = startHash(bytes + m_indexed);
#pragma GCC unroll 4
    for (int position = m_indexed; position < end; ++position) {
        hash = nextHash(hash, bytes[position + 2]);
        int& head = m_heads[hash % kHeadCount];
        steps[position] = static_cast<std::uint16_t>(std::min(position - head, kNoStep));
        head = position;
    }
    m_indexed = end;
}

void HashChains::clearHeadsFor(const InputWindow& window)
{
    const bool isFirst = m_indexed == 0;
    const int end = window.end;
    if (!isFirst || end > kMostSparseHeads)
        return clearAllHeads();

    const std::uint8_t* const bytes = window.bytes.data();
    std::uint32_t hash = startHash(bytes);
    for (int position = 0; position < end; ++position) {
        hash = nextHash(hash, bytes[position + 2]);
        const auto slot = static_cast<std::uint16_t>(hash % kHeadCount);
        m_heads[slot] = kNoHead;
        m_sparseHeads[position] = slot;
    }
    m_sparseCount = end;
}

void HashChains::clearAllHeads()
{
    // Positions that came in later find the heads of the first ones as those left them.
    std::array<int, kMostSparseHeads> kept;
    for (int index = 0; index < m_sparseCount; ++index)
        kept[index] = m_heads[m_sparseHeads[index]];
    m_heads.fill(kNoHead);
    for (int index = 0; index < m_sparseCount; ++index)
        m_heads[m_sparseHeads[index]] = kept[index];
    m_sparseCount = 0;
    m_headsCleared = true;
}

void HashChains::slide(const InputWindow& window)
{
    if (!m_headsCleared)
        clearAllHeads();
    const int amount = window.shape.slideAmount;
    std::copy(m_steps.data() + amount, m_steps.data() + m_indexed, m_steps.data());
    m_indexed -= amount;
    for (int& head : m_heads)
        head = head >= amount ? head - amount : kNoHead;
}

} // namespace codecs::deflate
