#pragma once

#include <Arcavel/VXObject.h>

#include <algorithm>
#include <iterator>
#include <vector>

/// An indexed list of counted objects, kept in blocks of bounded size.
///
/// Inserting in the middle of one long vector moves half of it, which makes filling a huge folder in random
/// order quadratic. Here it moves half a block and renumbers the blocks behind it.
template <class T>
class BlockList {
public:
    VXUINT32 size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    /// `index` must be below `size()`.
    T* operator[](VXUINT32 index) const
    {
        const Block& block = m_blocks[blockOf(index)];
        return block.entries[index - block.first];
    }

    /// `index` may be `size()`.
    void insert(VXUINT32 index, T* entry)
    {
        if (m_blocks.empty())
            m_blocks.emplace_back();
        const size_t number = blockOf(index);
        Block& block = m_blocks[number];
        block.entries.emplace(block.entries.begin() + (index - block.first), entry);
        ++m_size;
        for (size_t later = number + 1; later < m_blocks.size(); ++later)
            ++m_blocks[later].first;
        if (block.entries.size() > kMaxBlockSize)
            split(number);
    }

    /// Returns the list's reference to the entry.
    VXPtr<T> take(VXUINT32 index)
    {
        const size_t number = blockOf(index);
        Block& block = m_blocks[number];
        const auto position = block.entries.begin() + (index - block.first);
        VXPtr<T> entry = std::move(*position);
        block.entries.erase(position);
        --m_size;
        for (size_t later = number + 1; later < m_blocks.size(); ++later)
            --m_blocks[later].first;
        if (block.entries.empty())
            m_blocks.erase(m_blocks.begin() + number);
        return entry;
    }

    void clear()
    {
        m_blocks.clear();
        m_size = 0;
    }

private:
    static constexpr size_t kMaxBlockSize = 1024;

    struct Block {
        VXUINT32 first = 0;
        std::vector<VXPtr<T>> entries;
    };

    size_t blockOf(VXUINT32 index) const
    {
        return std::ranges::upper_bound(m_blocks, index, {}, &Block::first) - m_blocks.begin() - 1;
    }

    void split(size_t number)
    {
        constexpr VXUINT32 kHalf = kMaxBlockSize / 2;
        std::vector<VXPtr<T>>& entries = m_blocks[number].entries;
        Block upper{m_blocks[number].first + kHalf,
                    {std::make_move_iterator(entries.begin() + kHalf), std::make_move_iterator(entries.end())}};
        entries.resize(kHalf);
        entries.shrink_to_fit();
        m_blocks.insert(m_blocks.begin() + number + 1, std::move(upper));
    }

    std::vector<Block> m_blocks;
    VXUINT32 m_size = 0;
};
