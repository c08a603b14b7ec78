#pragma once

#include <Arcavel/VXObject.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <iterator>
#include <vector>

/// An indexed list of counted objects, kept in blocks of bounded size.
///
/// Inserting in the middle of one long vector moves half of it, which makes filling a huge folder in random
/// order quadratic. Here it moves half a block. The blocks' sizes are summed in a Fenwick tree, so that finding an
/// index and counting an entry in or out take a logarithmic number of steps rather than one per block; only
/// adding or dropping a whole block, once per several hundred entries, rebuilds the sums.
template <class T>
class BlockList {
public:
    VXUINT32 size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    /// `index` must be below `size()`.
    T* operator[](VXUINT32 index) const
    {
        const Place place = locate(index);
        return m_blocks[place.block][place.offset];
    }

    /// `index` may be `size()`.
    void insert(VXUINT32 index, T* entry)
    {
        if (m_blocks.empty()) {
            m_blocks.emplace_back();
            rebuildSums();
        }
        const Place place = locate(index);
        std::vector<VXPtr<T>>& block = m_blocks[place.block];
        block.emplace(block.begin() + place.offset, entry);
        ++m_size;
        count(place.block, 1);
        if (block.size() > kMaxBlockSize)
            split(place.block);
    }

    /// Returns the list's reference to the entry.
    VXPtr<T> take(VXUINT32 index)
    {
        const Place place = locate(index);
        std::vector<VXPtr<T>>& block = m_blocks[place.block];
        const auto position = block.begin() + place.offset;
        VXPtr<T> entry = std::move(*position);
        block.erase(position);
        --m_size;
        if (block.empty()) {
            m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(place.block));
            rebuildSums();
        } else {
            count(place.block, -1);
        }
        return entry;
    }

    void clear()
    {
        m_blocks.clear();
        m_sums.clear();
        m_size = 0;
    }

private:
    static constexpr size_t kMaxBlockSize = 1024;

    struct Place {
        size_t block;
        size_t offset;
    };

    /// The block that holds `index`; for `size()`, the end of the last block.
    Place locate(VXUINT32 index) const
    {
        size_t block = 0;
        size_t rest = index;
        for (size_t step = std::bit_floor(m_blocks.size()); step != 0; step /= 2) {
            if (block + step <= m_blocks.size() && m_sums[block + step] <= rest) {
                block += step;
                rest -= m_sums[block];
            }
        }
        if (block == m_blocks.size())
            return {block - 1, m_blocks.back().size()};
        return {block, rest};
    }

    /// Adds `change` to the size recorded for a block.
    void count(size_t block, int change)
    {
        for (size_t node = block + 1; node < m_sums.size(); node += node & (~node + 1))
            m_sums[node] += static_cast<VXUINT32>(change);
    }

    void rebuildSums()
    {
        m_sums.assign(m_blocks.size() + 1, 0);
        for (size_t node = 1; node < m_sums.size(); ++node) {
            m_sums[node] += static_cast<VXUINT32>(m_blocks[node - 1].size());
            const size_t parent = node + (node & (~node + 1));
            if (parent < m_sums.size())
                m_sums[parent] += m_sums[node];
        }
    }

    void split(size_t number)
    {
        constexpr size_t kHalf = kMaxBlockSize / 2;
        std::vector<VXPtr<T>>& entries = m_blocks[number];
        std::vector<VXPtr<T>> upper{std::make_move_iterator(entries.begin() + kHalf),
                                    std::make_move_iterator(entries.end())};
        entries.resize(kHalf);
        entries.shrink_to_fit();
        m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(number) + 1, std::move(upper));
        rebuildSums();
    }

    std::vector<std::vector<VXPtr<T>>> m_blocks;
    /// One-based Fenwick tree over the sizes of `m_blocks`.
    std::vector<VXUINT32> m_sums;
    VXUINT32 m_size = 0;
};
