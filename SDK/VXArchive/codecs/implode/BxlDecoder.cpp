/*
 * Decodes BXL data one item at a time into the history. An item is read through a separate
 * ItemReader and takes effect only if commit succeeds; otherwise decode answers NeedInput and the
 * item is read again with the next piece. m_dictionaryBits doubles as the state: while it is 0,
 * decode starts with the header.
 */
#include "codecs/implode/BxlDecoder.h"

#include <tuple>

namespace codecs::implode {

using namespace bxl;

BxlDecoder::Status BxlDecoder::decode(std::span<const std::uint8_t>& input)
{
    m_reader.setInput(input);
    const Status status = m_dictionaryBits == 0 ? readHeader() : decodeItems();
    // Only the start of an incomplete item is carried over to the next piece.
    if (status != Status::NeedInput)
        m_reader.unreadWholeBytes();
    input = input.last(m_reader.unreadBytes());
    return status;
}

BxlDecoder::Status BxlDecoder::readHeader()
{
    // Both header bytes are awaited together, so a first piece of one byte leaves m_dictionaryBits
    // at 0 and the header is tried again.
    if (!m_reader.fetch(16))
        return Status::NeedInput;
    const unsigned literalMode = m_reader.take(8);
    m_dictionaryBits = m_reader.take(8);
    if (m_dictionaryBits < kMinDictionaryBits || m_dictionaryBits > kMaxDictionaryBits)
        return Status::BadDictionary;
    if (literalMode > kCodedLiterals)
        return Status::BadLiteralMode;

    m_codedLiterals = literalMode == kCodedLiterals;
    // The fixed codes are complete, so these cannot fail.
    std::ignore =
        m_literals.build(kLiteralCodeBits) && m_lengths.build(kLengthCodeBits) && m_distances.build(kDistanceCodeBits);
    return decodeItems();
}

BxlDecoder::Status BxlDecoder::decodeItems()
{
    while (!m_history.isFull()) {
        m_reader.refill();
        ItemReader item(m_reader);
        const bool isMatch = item.take(1);
        if (!isMatch) {
            const unsigned byte = m_codedLiterals ? m_literals.decode(item) : item.take(8);
            if (!item.commit(m_reader))
                return Status::NeedInput;
            m_history.put(static_cast<std::uint8_t>(byte));
            continue;
        }

        const unsigned symbol = m_lengths.decode(item);
        const unsigned length = kLengthBases[symbol] + item.take(kLengthExtraBits[symbol]);
        // The end code has no distance after it, so it must be caught before one is read.
        if (length == kEndLength)
            return item.commit(m_reader) ? Status::Finished : Status::NeedInput;
        // Must mirror BxlEncoder::writeMatch. With 6 low bits, symbol 3 and low bits 5 give 3 * 64
        // + 5 + 1 = 198.
        const unsigned lowBitCount = length == kMinLength ? kShortMatchBits : m_dictionaryBits;
        unsigned distance = m_distances.decode(item) << lowBitCount;
        distance += item.take(lowBitCount) + 1;
        if (!item.commit(m_reader))
            return Status::NeedInput;
        m_history.copy(distance, length);
    }
    return Status::OutputFull;
}

} // namespace codecs::implode
