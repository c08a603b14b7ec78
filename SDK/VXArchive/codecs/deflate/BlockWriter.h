#pragma once

#include "codecs/deflate/DynamicHeader.h"
#include "codecs/deflate/TokenBuffer.h"

namespace codecs::deflate {

/// Turns tokens into stored, fixed or dynamic blocks.
class BlockWriter {
public:
    /// Without `mayStore`, even data that grows is coded.
    explicit BlockWriter(bool mayStore) : m_mayStore(mayStore) {}

    /// Writes `tokens`, which cover the bytes just before the window's position, as one block. Returns the bytes that
    /// this finished, which stay valid until the next call.
    std::span<const std::uint8_t> write(const TokenBuffer& tokens, const InputWindow& window, bool isFinal);

private:
    /// No token codes to twice its share of the budget, and the group that overshoots it is far below the spare part.
    static constexpr std::size_t kMaxBlockSize = DynamicHeader::kMaxSize + 2 * TokenBuffer::kMaxBudget + 256;

    void writeBody(const TokenBuffer& tokens, const InputWindow& window);
    void writeStored(std::span<const std::uint8_t> bytes);

    const bool m_mayStore;
    BitWriter m_writer;
    std::array<std::uint8_t, kMaxBlockSize + BitWriter::kMargin> m_output;
};

} // namespace codecs::deflate
