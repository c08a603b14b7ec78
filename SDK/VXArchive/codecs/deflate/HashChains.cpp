#include "codecs/deflate/HashChains.h"

namespace codecs::deflate {
namespace {

constexpr unsigned kHashShift = 5;

} // namespace

HashChains::HashChains()
{
    m_heads.fill(kNoHead);
}

void HashChains::index(const InputWindow& window)
{
    const std::uint8_t* const bytes = window.bytes.data();
    std::uint16_t* const steps = m_steps.data();
    const int end = window.end;

    // Older bytes need no masking out: they move beyond the bits that choose the head.
    std::uint32_t hash = (std::uint32_t{bytes[m_indexed]} << kHashShift) + bytes[m_indexed + 1];
#pragma GCC unroll 4
    for (int position = m_indexed; position < end; ++position) {
        hash = (hash << kHashShift) + bytes[position + 2];
        int& head = m_heads[hash % kHeadCount];
        steps[position] = static_cast<std::uint16_t>(std::min(position - head, kNoStep));
        head = position;
    }
    m_indexed = end;
}

void HashChains::slide(const InputWindow& window)
{
    const int amount = window.shape.slideAmount;
    std::copy(m_steps.data() + amount, m_steps.data() + m_indexed, m_steps.data());
    m_indexed -= amount;
    for (int& head : m_heads)
        head = head >= amount ? head - amount : kNoHead;
}

} // namespace codecs::deflate
