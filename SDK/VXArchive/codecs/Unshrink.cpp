/*
 * Expands shrunk data: each code is spelled by following parent links, written, and followed by a
 * new entry that joins the code before it to the first byte just written. Code 256 introduces a
 * command that widens the codes or frees the entries no parent link points to. The table can
 * therefore have holes, which addEntry fills from the lowest upwards, so m_inUse decides whether
 * an entry counts.
 */
#include "codecs/Unshrink.h"

#include "codecs/ByteChannel.h"

namespace {

class Unshrinker {
public:
    Unshrinker(VXCodecRead read, VXCodecWrite write, void* context) : m_input(read, context), m_output(write, context)
    {}

    int run()
    {
        const bool valid = decode();
        m_output.flush();
        return valid ? CMP_NO_ERROR : CMP_INVALID_CODE;
    }

private:
    static constexpr unsigned kMinWidth = 9;
    static constexpr unsigned kMaxWidth = 13;
    static constexpr unsigned kCodeCount = 1U << kMaxWidth;
    static constexpr unsigned kControlCode = 256;
    static constexpr unsigned kFirstEntry = 257;

    enum Command : unsigned {
        kWiden = 1,
        kPartialClear = 2,
    };

    bool decode()
    {
        codecs::BitChannel bits(m_input);
        // Empty input is valid and gives empty output.
        if (!bits.fetch(m_width))
            return true;
        // The first code goes out as a single byte and makes no entry, since no code precedes it.
        m_previous = bits.take(m_width);
        m_firstByte = static_cast<std::uint8_t>(m_previous);
        m_output.put(m_firstByte);

        while (bits.fetch(m_width)) {
            const unsigned code = bits.take(m_width);
            // The command has the current width as well. Input that ends between the control code
            // and its command is invalid.
            const bool valid = code == kControlCode ? bits.fetch(m_width) && obey(bits.take(m_width)) : expand(code);
            if (!valid)
                return false;
        }
        return true;
    }

    bool obey(unsigned command)
    {
        // Widths grow only by command, not as the table fills; a step beyond 13 bits is invalid.
        if (command == kWiden)
            return ++m_width <= kMaxWidth;
        if (command != kPartialClear)
            return false;
        // Only the entries that another one continues survive.
        m_inUse.fill(false);
        for (const unsigned parent : m_parents)
            m_inUse[parent] = parent >= kFirstEntry;
        // The search restarts at the bottom, so the freed entries are reused.
        m_nextFree = kFirstEntry;
        return true;
    }

    bool isDefined(unsigned code) const { return code < kControlCode || m_inUse[code]; }

    bool expand(unsigned code)
    {
        // With neither code defined there is no string to build on. The code is passed over, and
        // m_previous stays.
        if (!isDefined(code) && !isDefined(m_previous))
            return true;
        const auto string = spell(code);
        m_output.put(string);
        m_firstByte = string.front();
        // addEntry needs the old m_previous as parent and the new m_firstByte as last byte, so
        // m_firstByte is set first.
        return addEntry(std::exchange(m_previous, code));
    }

    /// An undefined code is the entry about to be made. Damaged entries can form a cycle, which the stack's size ends.
    std::span<const std::uint8_t> spell(unsigned code)
    {
        auto top = m_stack.end();
        // Stopping one short of the stack's start keeps a slot for the byte stored after the loop.
        while (code >= kControlCode && top != m_stack.begin() + 1) {
            *--top = m_inUse[code] ? m_lastBytes[code] : m_firstByte;
            code = m_inUse[code] ? m_parents[code] : m_previous;
        }
        *--top = static_cast<std::uint8_t>(code);
        return {top, m_stack.end()};
    }

    bool addEntry(unsigned parent)
    {
        // Nothing below m_nextFree is freed between partial clears, so the search need not go
        // back.
        while (m_nextFree < kCodeCount && m_inUse[m_nextFree])
            ++m_nextFree;
        if (m_nextFree == kCodeCount)
            return false;
        m_inUse[m_nextFree] = true;
        m_lastBytes[m_nextFree] = m_firstByte;
        m_parents[m_nextFree] = static_cast<std::uint16_t>(parent);
        return true;
    }

    codecs::InputChannel m_input;
    codecs::OutputChannel m_output;
    unsigned m_width = kMinWidth;
    unsigned m_nextFree = kFirstEntry;
    /// The code before this one, and the first byte of its string.
    unsigned m_previous = 0;
    std::uint8_t m_firstByte = 0;
    std::array<bool, kCodeCount> m_inUse{};
    // The zeros matter: a partial clear reads all parents, even those of entries not yet made.
    std::array<std::uint16_t, kCodeCount> m_parents{};
    std::array<std::uint8_t, kCodeCount> m_lastBytes{};
    std::array<std::uint8_t, kCodeCount> m_stack;
};

} // namespace

std::uint32_t vxGetShrunkBufferSize()
{
    return sizeof(Unshrinker);
}

int vxunshrink(VXCodecRead read, VXCodecWrite write, void* work, void* context)
{
    return codecs::startState<Unshrinker>(work, read, write, context).run();
}
