/*
 * Drives compression from input to finished blocks. Input gathers in the window, the matcher turns
 * it into tokens, and a full token buffer, or the end of the data, makes the block writer produce
 * a block. Window and matcher both hold positions of the same bytes and therefore slide together.
 */
#include "codecs/deflate/Encoder.h"

namespace codecs::deflate {
namespace {

constexpr unsigned kFirstStoringLevel = 3;

bool isFast(unsigned level)
{
    return level < LazyMatcher::kFirstLevel;
}

unsigned lazyLevel(unsigned level)
{
    return std::min(level, LazyMatcher::kLastLevel);
}

} // namespace

Encoder::Encoder(unsigned level, bool plainDeflate)
    : m_window(isFast(level) ? FastMatcher::windowShape(plainDeflate)
                             : LazyMatcher::windowShape(lazyLevel(level), plainDeflate)),
      m_matcher(isFast(level) ? Matcher(std::in_place_type<FastMatcher>)
                              : Matcher(std::in_place_type<LazyMatcher>, lazyLevel(level))),
      m_tokens(plainDeflate), m_blockWriter(level >= kFirstStoringLevel)
{}

void Encoder::commit(std::size_t count)
{
    m_window.commit(count);
    m_bytesIn += static_cast<std::uint32_t>(count);
}

std::size_t Encoder::add(std::span<const std::uint8_t> input)
{
    const std::size_t count = std::min(input.size(), freeSpace().size());
    std::copy_n(input.data(), count, freeSpace().data());
    commit(count);
    return count;
}

std::span<const std::uint8_t> Encoder::nextBlock()
{
    while (!m_finished && (m_inputEnded || freeSpace().empty())) {
        // This test must come first: a full window that has been used up also has `position` equal
        // to `end`, but that must not end the stream while more input may follow. The slide makes
        // free space again, and the loop then stops to wait for input unless the input has ended.
        if (m_window.position >= m_window.shape.slideThreshold) {
            slide();
        } else if (m_window.position == m_window.end) {
            m_finished = true;
            return m_blockWriter.write(m_tokens, m_window, true);
        } else {
            std::visit([this](auto& matcher) { matcher.parse(m_window, m_tokens); }, m_matcher);
            if (m_tokens.isFull())
                return writeFullBlock();
        }
    }
    return {};
}

std::span<const std::uint8_t> Encoder::writeFullBlock()
{
    const auto block = m_blockWriter.write(m_tokens, m_window, false);
    m_tokens.clear();
    m_bytesOut += static_cast<std::uint32_t>(block.size());
    if (auto* matcher = std::get_if<LazyMatcher>(&m_matcher)) {
        // The output counts in whole 32-bit words.
        constexpr std::uint32_t kWordSize = sizeof(std::uint32_t);
        // `m_bytesIn` also counts bytes that still wait in the window without a token.
        matcher->adapt(m_bytesIn, m_bytesOut / kWordSize * kWordSize);
    }
    return block;
}

void Encoder::slide()
{
    std::visit([this](auto& matcher) { matcher.slide(m_window); }, m_matcher);
    m_window.slide();
}

} // namespace codecs::deflate
