/*
 * Turns symbol frequencies into Huffman code lengths under a limit, and lengths into the bit
 * patterns of the codes. A min-heap yields the two rarest nodes at a time to the tree, which
 * records their parent and the order in which symbols leave the heap. The depths are then merely
 * counted per length, and those counts are adjusted to the limit. Dealing the lengths out along
 * the recorded order gives the rarest symbols the longest codes.
 */
#include "codecs/Huffman.h"

#include <algorithm>
#include <array>

namespace codecs {
namespace {

using LengthCounts = std::array<unsigned, kMaxHuffmanLength + 1>;

/// A symbol, or a parent numbered from `kMaxHuffmanSymbols` up.
struct Node {
    std::uint32_t frequency;
    std::uint16_t index;
};

/// A binary min-heap. The standard one would do, but for its unspecified order among equal frequencies.
class NodeHeap {
public:
    explicit NodeHeap(std::span<const std::uint32_t> frequencies)
    {
        for (std::size_t symbol = 0; symbol < frequencies.size(); ++symbol)
            if (frequencies[symbol] != 0)
                m_nodes[++m_size] = {frequencies[symbol], static_cast<std::uint16_t>(symbol)};
        // Slots above half the size have no children, so sifting starts at the last parent and
        // ends at the top.
        for (std::size_t slot = m_size / 2; slot >= kTop; --slot)
            sink(m_nodes[slot], slot);
    }

    std::size_t size() const { return m_size; }
    Node top() const { return m_nodes[kTop]; }
    void pop() { replaceTop(m_nodes[m_size--]); }
    void replaceTop(Node node) { sink(node, kTop); }

private:
    static constexpr std::size_t kTop = 1;

    void sink(Node node, std::size_t slot)
    {
        // Of two equal children the right one moves up, and so does a child equal to `node`.
        // Changing either comparison can change which of several tied symbols gets the longer
        // code.
        for (std::size_t child = 2 * slot; child <= m_size; slot = child, child *= 2) {
            if (child < m_size)
                child += m_nodes[child + 1].frequency <= m_nodes[child].frequency;
            if (node.frequency < m_nodes[child].frequency)
                break;
            m_nodes[slot] = m_nodes[child];
        }
        m_nodes[slot] = node;
    }

    std::array<Node, kTop + kMaxHuffmanSymbols> m_nodes;
    std::size_t m_size = 0;
};

/// The Huffman tree over a heap of two or more symbols.
class Tree {
public:
    explicit Tree(NodeHeap& heap)
    {
        // The frequencies must add up to less than 2^32, or a sum would wrap and its node would
        // leave the heap too early. Both children store `m_nodeEnd` before it advances.
        for (; heap.size() > 1; ++m_nodeEnd) {
            const Node first = adopt(heap.top());
            heap.pop();
            const Node second = adopt(heap.top());
            heap.replaceTop({first.frequency + second.frequency, m_nodeEnd});
        }
    }

    std::span<const std::uint16_t> symbolsRarestFirst() const { return {m_symbols.data(), m_symbolCount}; }

    /// How many symbols stand at each depth; deeper ones count as `maxLength`.
    LengthCounts countDepths(unsigned maxLength) const
    {
        std::array<unsigned, kMaxNodes> depths;
        const std::size_t root = m_nodeEnd - 1U;
        depths[root] = 0;
        // Parents are numbered above their children, so going down from the root finds the depth
        // of each node's parent already set.
        for (std::size_t node = root - 1; node >= kMaxHuffmanSymbols; --node)
            depths[node] = depths[m_parents[node]] + 1;

        LengthCounts counts{};
        for (const std::uint16_t symbol : symbolsRarestFirst())
            ++counts[std::min(depths[m_parents[symbol]] + 1, maxLength)];
        return counts;
    }

private:
    static constexpr std::size_t kMaxNodes = 2 * kMaxHuffmanSymbols;

    Node adopt(Node child)
    {
        m_parents[child.index] = m_nodeEnd;
        if (child.index < kMaxHuffmanSymbols)
            m_symbols[m_symbolCount++] = child.index;
        return child;
    }

    std::array<std::uint16_t, kMaxNodes> m_parents;
    std::array<std::uint16_t, kMaxHuffmanSymbols> m_symbols;
    std::size_t m_symbolCount = 0;
    std::uint16_t m_nodeEnd = kMaxHuffmanSymbols;
};

/// Capping the depths over-fills the code space. Each round frees one longest code by making it the sibling of the
/// deepest shorter one.
void fitCodeSpace(LengthCounts& counts, unsigned maxLength)
{
    unsigned used = 0;
    for (unsigned length = 1; length <= maxLength; ++length)
        used += counts[length] << (maxLength - length);

    // With a limit of 3, depths 1, 2, 3, 4, 4 are capped to 1, 2, 3, 3, 3 and use 4 + 2 + 3 = 9 of
    // 8 units. One round splits the 2 and gives 1, 3, 3, 3, 3, which use exactly 8. At most
    // 2^`maxLength` symbols can be made to fit.
    for (; used > 1U << maxLength; --used) {
        unsigned length = maxLength - 1;
        while (counts[length] == 0)
            --length;
        --counts[maxLength];
        --counts[length];
        counts[length + 1] += 2;
    }
}

} // namespace

void buildCodeLengths(std::span<const std::uint32_t> frequencies, unsigned maxLength, std::span<std::uint8_t> lengths)
{
    std::ranges::fill(lengths, 0);
    NodeHeap heap(frequencies);
    if (heap.size() < 2) {
        lengths[heap.size() == 0 ? 0 : heap.top().index] = 1;
        return;
    }

    const Tree tree(heap);
    LengthCounts counts = tree.countDepths(maxLength);
    fitCodeSpace(counts, maxLength);

    unsigned length = maxLength;
    for (const std::uint16_t symbol : tree.symbolsRarestFirst()) {
        while (counts[length] == 0)
            --length;
        --counts[length];
        lengths[symbol] = static_cast<std::uint8_t>(length);
    }
}

void assignCanonicalCodes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes)
{
    LengthCounts counts{};
    for (const std::uint8_t length : lengths)
        ++counts[length];

    std::array<std::uint32_t, kMaxHuffmanLength + 1> nextCode{};
    // Lengths 2, 1, 3, 3 give first codes 0, 2 and 6 for lengths 1 to 3, hence the codes 10, 0,
    // 110 and 111. The count of unused symbols, at index 0, is left out.
    for (unsigned length = 1; length < kMaxHuffmanLength; ++length)
        nextCode[length + 1] = (nextCode[length] + counts[length]) * 2;

    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
        codes[symbol] = static_cast<std::uint16_t>(reverseCode(nextCode[lengths[symbol]]++, lengths[symbol]));
}

} // namespace codecs
