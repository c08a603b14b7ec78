#include "fs/ReadBlocks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

/// Reads until `size` bytes are there or the file ends; -1 on failure.
std::ptrdiff_t readFully(int descriptor, VXUINT64 position, char* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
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

} // namespace

std::ptrdiff_t ReadBlocks::read(int descriptor, VXUINT64 position, void* buffer, std::size_t size)
{
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const VXUINT64 at = position + done;
        Block* block = find(at);
        if (!block && size - done >= kBlockSize) {
            const std::ptrdiff_t count = readFully(descriptor, at, out + done, size - done);
            return count < 0 ? -1 : static_cast<std::ptrdiff_t>(done) + count;
        }
        if (!block && !(block = load(descriptor, at)))
            return -1;
        const std::size_t offset = at - block->start;
        if (offset >= block->length)
            break;
        const std::size_t count = std::min(block->length - offset, size - done);
        std::memcpy(out + done, block->bytes.get() + offset, count);
        done += count;
    }
    return static_cast<std::ptrdiff_t>(done);
}

ReadBlocks::Block* ReadBlocks::find(VXUINT64 position)
{
    for (Block& block : m_blocks) {
        // A block that ended short does not count for what lies beyond its end: the file may have grown.
        if (block.lastUse != 0 && position >= block.start && position < block.start + block.length) {
            block.lastUse = ++m_uses;
            return &block;
        }
    }
    return nullptr;
}

ReadBlocks::Block* ReadBlocks::load(int descriptor, VXUINT64 position)
{
    const VXUINT64 start = position - position % kBlockSize;
    // A block that ended short is read again in its own place.
    auto same = std::find_if(m_blocks.begin(), m_blocks.end(),
                             [&](const Block& block) { return block.lastUse != 0 && block.start == start; });
    Block& block = same != m_blocks.end()
                       ? *same
                       : *std::min_element(m_blocks.begin(), m_blocks.end(), [](const Block& one, const Block& other) {
                             return one.lastUse < other.lastUse;
                         });
    if (!block.bytes)
        block.bytes = std::make_unique_for_overwrite<char[]>(kBlockSize);
    block.lastUse = 0;
    const std::ptrdiff_t count = readFully(descriptor, start, block.bytes.get(), kBlockSize);
    if (count < 0)
        return nullptr;
    block.start = start;
    block.length = static_cast<std::size_t>(count);
    block.lastUse = ++m_uses;
    return &block;
}
