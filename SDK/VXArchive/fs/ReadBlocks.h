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
/// Not thread-safe. The file is not expected to change meanwhile, except by growing: what a block lacked at its end
/// is read again when it is asked for.
class ReadBlocks {
public:
    static constexpr std::size_t kBlockSize = 64 * 1024;
    static constexpr std::size_t kBlockCount = 4;

    /// Fills `buffer` from `position` of the file `descriptor` as far as the file goes. Returns the bytes read, or
    /// -1 with `errno` set when the system fails (ESPIPE for a file that cannot be read by position).
    std::ptrdiff_t read(int descriptor, VXUINT64 position, void* buffer, std::size_t size);

private:
    struct Block {
        VXUINT64 start = 0;
        std::size_t length = 0; ///< short of kBlockSize only where the file ended
        VXUINT64 lastUse = 0;   ///< 0 while it holds nothing
        std::unique_ptr<char[]> bytes;
    };

    Block* find(VXUINT64 position);
    /// Reads the block that `position` lies in, in place of the one used least lately. Null on failure.
    Block* load(int descriptor, VXUINT64 position);

    std::array<Block, kBlockCount> m_blocks;
    VXUINT64 m_uses = 0;
};
