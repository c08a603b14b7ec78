/*
 * Expands an LZW stream code by code: header bytes choose the widest code and whether code 256
 * resets the table, then each code is spelled out as a string, written, and used to complete one
 * new table entry. The current width, the place within the group of eight codes and the next free
 * entry must move together, so both widening and clearing go through changeWidth. All state,
 * tables included, fits in the caller's work area.
 */
#include "codecs/Uncompress.h"

#include "codecs/ByteChannel.h"

namespace {

class Uncompressor {
public:
    Uncompressor(VXCodecRead read, VXCodecWrite write, void* context) : m_input(read, context), m_output(write, context)
    {}

    int run()
    {
        const bool valid = readHeader() && decode();
        // Flushed on failure too, so the strings before a bad code still reach the writer.
        m_output.flush();
        return valid ? CMP_NO_ERROR : CMP_INVALID_CODE;
    }

private:
    static constexpr int kMagic[] = {0x1F, 0x9D};
    static constexpr unsigned kMaxWidthMask = 0x1F;
    static constexpr unsigned kBlockModeFlag = 0x80;

    static constexpr unsigned kMinWidth = 9;
    static constexpr unsigned kMaxWidth = 16;
    static constexpr unsigned kCodeCount = 1U << kMaxWidth;
    static constexpr unsigned kCodesPerGroup = 8;
    static constexpr unsigned kByteCodes = 256;
    static constexpr unsigned kClearCode = 256;
    // At 65536, one above the highest 16-bit code, it can never equal a code that was read.
    static constexpr unsigned kNoCode = kCodeCount;

    bool readHeader()
    {
        if (m_input.get() != kMagic[0] || m_input.get() != kMagic[1])
            return false;
        const int flags = m_input.get();
        m_maxWidth = flags & kMaxWidthMask;
        m_blockMode = flags & kBlockModeFlag;
        // Flags 0x90, for example, give a limit of 16 bits with block mode on.
        return flags != codecs::InputChannel::kEnd && m_maxWidth <= kMaxWidth;
    }

    bool decode()
    {
        clear();
        while (m_bits.fetch(m_width)) {
            const unsigned code = m_bits.take(m_width);
            // Eight codes of n bits fill exactly n bytes, so a group ends on a byte boundary.
            m_codesInGroup = (m_codesInGroup + 1) % kCodesPerGroup;
            if (code == kClearCode && m_blockMode && m_previous != kNoCode)
                clear();
            else if (!expand(code))
                return false;

            // Writers widen once even when they have declared 9 bits as their limit.
            if (m_nextFree == 1U << m_width && (m_width < m_maxWidth || m_width == kMinWidth))
                changeWidth(m_width + 1);
        }
        return true;
    }

    void clear()
    {
        changeWidth(kMinWidth);
        // In block mode 256 is the clear code, so entries start at 257; otherwise 256 is the first
        // entry.
        m_nextFree = kByteCodes + m_blockMode;
        m_previous = kNoCode;
    }

    /// Codes are written in groups of one width, so the rest of the current group is padding.
    void changeWidth(unsigned width)
    {
        for (; m_codesInGroup != 0; m_codesInGroup = (m_codesInGroup + 1) % kCodesPerGroup) {
            if (!m_bits.fetch(m_width)) {
                // Leftover bits are dropped, or a narrower width could read them as a code: 12
                // bits are too few for a 16-bit code but enough for a 9-bit one.
                while (m_bits.has(1))
                    m_bits.skip(1);
                break;
            }
            m_bits.skip(m_width);
        }
        m_width = width;
    }

    bool expand(unsigned code)
    {
        const bool makesEntry = m_previous != kNoCode && m_nextFree < 1U << m_maxWidth;
        // A code may equal m_nextFree only while that entry is being made. After a first code 97
        // with 257 free, 257 passes and spells two bytes 97, while 258 fails.
        if (code >= (m_previous == kNoCode ? kByteCodes : m_nextFree + makesEntry))
            return false;

        // The new entry ends with this string's first byte. If it is this very string, that is the previous one's.
        if (makesEntry)
            m_entries[m_nextFree] = {static_cast<std::uint16_t>(m_previous), m_firstByte};
        const auto string = spell(code);
        m_output.put(string);
        m_firstByte = string.front();
        if (makesEntry)
            m_entries[m_nextFree++].lastByte = m_firstByte;
        m_previous = code;
        return true;
    }

    /// Every prefix is lower than its entry, so no string is longer than the stack.
    std::span<const std::uint8_t> spell(unsigned code)
    {
        // The chain runs from the last byte to the first, so the stack fills downwards. The span
        // is valid until the next call.
        auto top = m_stack.end();
        for (; code >= kByteCodes; code = m_entries[code].prefix)
            *--top = m_entries[code].lastByte;
        *--top = static_cast<std::uint8_t>(code);
        return {top, m_stack.end()};
    }

    struct Entry {
        std::uint16_t prefix;
        std::uint8_t lastByte;
    };

    codecs::InputChannel m_input;
    // Refers to m_input, so it must be declared after it.
    codecs::BitChannel m_bits{m_input};
    codecs::OutputChannel m_output;
    unsigned m_maxWidth = kMaxWidth;
    bool m_blockMode = false;
    unsigned m_width = kMinWidth;
    unsigned m_codesInGroup = 0;
    unsigned m_nextFree = 0;
    /// The code before this one, and the first byte of its string.
    unsigned m_previous = kNoCode;
    std::uint8_t m_firstByte = 0;
    // Needs no initial values, as expand admits only codes whose entries have been written.
    std::array<Entry, kCodeCount> m_entries;
    std::array<std::uint8_t, kCodeCount> m_stack;
};

} // namespace

std::uint32_t vxGetLZWBufferSize()
{
    return sizeof(Uncompressor);
}

int zextract(VXCodecRead read, VXCodecWrite write, void* work, void* context)
{
    return codecs::startState<Uncompressor>(work, read, write, context).run();
}
