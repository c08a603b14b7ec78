/*
 * Serves reads by position from a few kept blocks and windows, and goes to the file for the rest.
 * read() looks for kept bytes with find(); on a miss it chooses between a whole block, a short
 * window and a direct read, by whether the read goes on from the last one and whether blocks have
 * paid lately. A single use counter orders blocks and windows by age, with 0 for an empty one.
 * Each read that succeeds sets m_lastEnd, by which the next is judged.
 */
#include "fs/ReadBlocks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

/// The bytes read out of order beyond which both counts of whether blocks pay are halved.
constexpr VXUINT64 kRecentBytes = 16 * ReadBlocks::kBlockSize;

/// Reads until `size` bytes are there or the file ends; -1 on failure.
std::ptrdiff_t readFully(int descriptor, VXUINT64 position, char* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        // pread may return less than asked for without the file having ended; only a count of 0
        // means the end.
        const ssize_t count = pread(descriptor, buffer + done, size - done, static_cast<off_t>(position + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return -1;
        if (count == 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    return static_cast<std::ptrdiff_t>(done);
}

/// The one used least lately; one that ended short is read again in its own place.
template <class Blocks>
auto& placeFor(Blocks& blocks, VXUINT64 start)
{
    // Loading the same start into another place would leave two blocks for it, the short one among
    // them. Empty places have lastUse 0, so they are taken before any block in use gives way.
    auto same =
        std::ranges::find_if(blocks, [&](const auto& block) { return block.lastUse != 0 && block.start == start; });
    return same != blocks.end()
               ? *same
               : *std::ranges::min_element(blocks, {}, [](const auto& block) { return block.lastUse; });
}

} // namespace

std::ptrdiff_t ReadBlocks::read(int descriptor, VXUINT64 position, void* buffer, std::size_t size)
{
    auto* out = static_cast<char*>(buffer);
    const bool goesOn = continues(position);
    std::size_t done = 0;
    while (done < size) {
        const VXUINT64 at = position + done;
        const bool inOrder = goesOn || done > 0;
        Block* block = find(at);
        // Reading an entry's header again is no sign that its neighbours will be read.
        if (block && !inOrder && at != block->origin)
            ++m_returns;
        if (!block) {
            const bool whole = inOrder || blocksPay();
            // While blocks do not pay, an out-of-order read of 5000 bytes goes straight to the
            // caller and one of 300 loads a window. Once they pay, both load a block.
            if (size - done >= kBlockSize || (!whole && size - done >= kWindowSize)) {
                const std::ptrdiff_t count = readFully(descriptor, at, out + done, size - done);
                if (count < 0)
                    return -1;
                done += static_cast<std::size_t>(count);
                break;
            }
            if (!(block = whole ? loadBlock(descriptor, at) : loadWindow(descriptor, at)))
                return -1;
            // Only out-of-order loads are counted. Both counts are halved together, so their ratio
            // stays about the same while older reads lose weight.
            if (!inOrder && (m_loadedBytes += whole ? kBlockSize : kWindowSize) >= kRecentBytes) {
                m_loadedBytes /= 2;
                m_returns /= 2;
            }
        }
        const std::size_t offset = at - block->start;
        // Happens only after a load, when the file ends before `at`: in a file of 100 bytes, a
        // read at 200 loads a block of length 100 and returns 0.
        if (offset >= block->length)
            break;
        const std::size_t count = std::min(block->length - offset, size - done);
        std::memcpy(out + done, block->bytes.get() + offset, count);
        done += count;
    }
    m_lastEnd = position + done;
    return static_cast<std::ptrdiff_t>(done);
}

ReadBlocks::Block* ReadBlocks::find(VXUINT64 position)
{
    // What ended short does not count for what lies beyond its end: the file may have grown.
    const auto holds = [&](const Block& block) {
        return block.lastUse != 0 && position >= block.start && position < block.start + block.length;
    };
    Block* found = nullptr;
    if (auto block = std::ranges::find_if(m_blocks, holds); block != m_blocks.end())
        found = &*block;
    else if (auto window = std::ranges::find_if(m_windows, holds); window != m_windows.end())
        found = &*window;
    if (found)
        found->lastUse = ++m_uses;
    return found;
}

bool ReadBlocks::continues(VXUINT64 position) const
{
    // The first test keeps the unsigned difference from wrapping. Small gaps still count as going
    // on: after an end at 1000, position 5095 does and 5096 does not.
    return position >= m_lastEnd && position - m_lastEnd < kWindowSize;
}

bool ReadBlocks::blocksPay() const
{
    // The starting counts just pass: 8 * 65536 equals 4 * 131072. One more block loaded without a
    // return makes the right side 786432, and windows take over.
    return m_returns * kBlockSize >= kReturnsForABlock * m_loadedBytes;
}

bool ReadBlocks::fill(int descriptor, Block& block, VXUINT64 origin, VXUINT64 start, std::size_t room)
{
    if (!block.bytes)
        block.bytes = std::make_unique_for_overwrite<char[]>(room);
    // A failed read may have overwritten part of the bytes, so the block must count as empty until
    // the new ones are complete.
    block.lastUse = 0;
    const std::ptrdiff_t count = readFully(descriptor, start, block.bytes.get(), room);
    if (count < 0)
        return false;
    block.start = start;
    block.origin = origin;
    block.length = static_cast<std::size_t>(count);
    block.lastUse = ++m_uses;
    return true;
}

ReadBlocks::Block* ReadBlocks::loadBlock(int descriptor, VXUINT64 position)
{
    // Blocks start at multiples of their size: position 70000 lies in the one from 65536.
    const VXUINT64 start = position - position % kBlockSize;
    Block& block = placeFor(m_blocks, start);
    return fill(descriptor, block, position, start, kBlockSize) ? &block : nullptr;
}

ReadBlocks::Block* ReadBlocks::loadWindow(int descriptor, VXUINT64 position)
{
    Block& window = placeFor(m_windows, position);
    return fill(descriptor, window, position, position, kWindowSize) ? &window : nullptr;
}
