/*
 * Computes a BLAKE2sp digest over data that arrive in pieces of any size. `add` deals the bytes
 * out to the leaves by their position in the whole input, and `finish` feeds the leaves' digests
 * to a root node. A node must be started before it takes data, and finishing alters its state, so
 * it cannot go on afterwards.
 */
#include "formats/rar/Blake2sp.h"

#include <Arcavel/ByteOrder.h>

#include <algorithm>
#include <bit>

// The constants and steps of BLAKE2s are those of RFC 7693.

namespace {

constexpr std::array<VXUINT32, 8> kInitialState = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                                   0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

/// The order in which each round takes the words of the block.
constexpr VXBYTE kSchedule[][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4}, {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13}, {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11}, {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5}, {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
};

/// The columns of the work matrix, then its diagonals.
constexpr VXBYTE kQuarters[][4] = {{0, 4, 8, 12},  {1, 5, 9, 13},  {2, 6, 10, 14}, {3, 7, 11, 15},
                                   {0, 5, 10, 15}, {1, 6, 11, 12}, {2, 7, 8, 13},  {3, 4, 9, 14}};

// One half of the BLAKE2s mixing step; the caller runs it twice for each quarter, with other
// rotations and the next word. The additions are meant to wrap at 32 bits.
void mix(std::array<VXUINT32, 16>& work, const VXBYTE (&quarter)[4], VXUINT32 word, int firstTurn, int secondTurn)
{
    const auto [a, b, c, d] = quarter;
    work[a] += work[b] + word;
    work[d] = std::rotr(work[d] ^ work[a], firstTurn);
    work[c] += work[d];
    work[b] = std::rotr(work[b] ^ work[c], secondTurn);
}

} // namespace

Blake2sp::Blake2sp()
{
    for (VXUINT32 leaf = 0; leaf < kLeafCount; ++leaf)
        m_leaves[leaf].start(leaf, 0);
}

void Blake2sp::add(VXBytes data)
{
    while (!data.empty()) {
        // Stops at the block's end, as `Node::add` requires. With 70 bytes already taken and 200
        // given, 58 go to leaf 1, and the next go to leaf 2.
        const std::size_t count = std::min<std::size_t>(data.size(), kBlockSize - m_total % kBlockSize);
        m_leaves[m_total / kBlockSize % kLeafCount].add(data.first(count));
        m_total += count;
        data = data.subspan(count);
    }
}

Blake2sp::Digest Blake2sp::finish()
{
    Node root;
    root.start(0, 1);
    // The order of the leaves is part of the result, and only the last one carries the last-node
    // mark.
    for (Node& leaf : m_leaves)
        root.add(leaf.finish(&leaf == &m_leaves.back()));
    return root.finish(true);
}

void Blake2sp::Node::start(VXUINT32 offset, VXUINT32 depth)
{
    constexpr VXUINT32 kTreeDepth = 2;
    m_state = kInitialState;
    // Digest size, fan-out and tree depth share one parameter word, here 0x02080020; the key
    // length between them is zero.
    m_state[0] ^= kTreeDepth << 24 | kLeafCount << 16 | kDigestSize;
    m_state[2] ^= offset;
    // The inner digest size goes in the top byte and the depth below it, which gives 0x20010000
    // for the root.
    m_state[3] ^= kDigestSize << 24 | depth << 16;
}

void Blake2sp::Node::add(VXBytes data)
{
    // A full block waits, because the last one is treated differently.
    if (m_held == kBlockSize)
        compress(false, false);
    std::ranges::copy(data, m_block.begin() + m_held);
    m_held += data.size();
    m_total += data.size();
}

Blake2sp::Digest Blake2sp::Node::finish(bool isLastNode)
{
    // Zeros fill the rest of the block, but `m_total` counts real bytes only, so padding and data
    // differ in the hash. A leaf that got no data still compresses one block of zeros.
    std::fill(m_block.begin() + m_held, m_block.end(), 0);
    compress(true, isLastNode);
    Digest digest;
    for (std::size_t i = 0; i < m_state.size(); ++i)
        vxSave(&digest[i * sizeof(VXUINT32)], m_state[i], VX_LITTLE_ENDIAN);
    return digest;
}

void Blake2sp::Node::compress(bool isLastBlock, bool isLastNode)
{
    std::array<VXUINT32, 16> work;
    std::ranges::copy(kInitialState, std::ranges::copy(m_state, work.begin()).out);
    work[12] ^= static_cast<VXUINT32>(m_total);
    work[13] ^= static_cast<VXUINT32>(m_total >> 32);
    work[14] ^= isLastBlock ? VXUINT32_MAX : 0;
    work[15] ^= isLastNode ? VXUINT32_MAX : 0;

    const auto word = [&](VXBYTE index) { return vxLoadUINT32(&m_block[index * sizeof(VXUINT32)], VX_LITTLE_ENDIAN); };
    // `next` runs through the 16 words of a round, two for each quarter. The columns must be done
    // before the diagonals, which build on their results.
    for (const VXBYTE* next : kSchedule) {
#pragma GCC unroll 8
        for (const auto& quarter : kQuarters) {
            mix(work, quarter, word(*next++), 16, 12);
            mix(work, quarter, word(*next++), 8, 7);
        }
    }
    for (std::size_t i = 0; i < m_state.size(); ++i)
        m_state[i] ^= work[i] ^ work[i + m_state.size()];
    // Only the buffer is emptied; `m_total` runs on, because the counter spans all blocks of the
    // node.
    m_held = 0;
}
