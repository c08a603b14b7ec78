#pragma once

#include <Arcavel/VXTypes.h>

#include <array>
#include <cstddef>
#include <memory>

/// Reads a regular file by position, through a few blocks of it that are kept. An extraction visits the entries of
/// a folder in name order, while the archive holds them in the order that the folder listed them: the reads hop to
/// and fro within a few tens of kilobytes, which these blocks then serve from memory, each read from the file once.
/// Requests of a block or more go straight to the caller's buffer.
///
/// A folder of many thousand small files spreads its entries over megabytes, and then a block is seldom come back
/// to before it gives way: a whole block for each entry would be copied from the page cache for a few hundred bytes.
/// So the blocks must pay: while the reads that come back to what is kept for another place are fewer than one for
/// each quarter of a block read, a read that does not go on from the last one takes only a short window from where
/// it starts (a small entry's header and data), or goes straight to the caller's buffer when it is larger. A read that
/// goes on from the last one, past what is kept, still takes the whole block, so that reading in order costs what it
/// did.
///
/// Not thread-safe. The file is not expected to change meanwhile, except by growing: what a block or window lacked
/// at its end is read again when it is asked for.
class ReadBlocks {
public:
    static constexpr std::size_t kBlockSize = 64 * 1024;
    static constexpr std::size_t kBlockCount = 4;
    static constexpr std::size_t kWindowSize = 4 * 1024;
    static constexpr std::size_t kWindowCount = 8;
    /// The reads that must come back to kept bytes for each block's worth read, for blocks to pay.
    static constexpr VXUINT64 kReturnsForABlock = 4;

    /// Fills `buffer` from `position` of the file `descriptor` as far as the file goes. Returns the bytes read, or
    /// -1 with `errno` set when the system fails (ESPIPE for a file that cannot be read by position).
    std::ptrdiff_t read(int descriptor, VXUINT64 position, void* buffer, std::size_t size);

private:
    struct Block {
        VXUINT64 start = 0;
        std::size_t length = 0; ///< short of its room only where the file ended
        VXUINT64 lastUse = 0;   ///< 0 while it holds nothing
        VXUINT64 origin = 0;    ///< where the read began that loaded it
        std::unique_ptr<char[]> bytes;
    };

    Block* find(VXUINT64 position);
    /// Whether a read at `position` goes on from the last one, as the parts of one entry do.
    bool continues(VXUINT64 position) const;
    /// Whether the reads that came back to kept bytes paid for those read lately.
    bool blocksPay() const;
    /// Reads `room` bytes from `start` into `block`, for a read that began at `origin`. False on failure.
    bool fill(int descriptor, Block& block, VXUINT64 origin, VXUINT64 start, std::size_t room);
    /// Reads the block that `position` lies in, in place of the one used least lately. Null on failure.
    Block* loadBlock(int descriptor, VXUINT64 position);
    /// Reads a window from `position`, in place of the window used least lately. Null on failure.
    Block* loadWindow(int descriptor, VXUINT64 position);

    std::array<Block, kBlockCount> m_blocks;
    std::array<Block, kWindowCount> m_windows;
    VXUINT64 m_uses = 0;
    VXUINT64 m_lastEnd = 0; ///< where the last read ended
    // Bytes read for reads that did not go on from the last one, and the reads that found kept bytes instead. They
    // start as if two blocks had paid, and are halved now and then, so that they tell of the recent reads.
    VXUINT64 m_loadedBytes = 2 * kBlockSize;
    VXUINT64 m_returns = 2 * kReturnsForABlock;
};
