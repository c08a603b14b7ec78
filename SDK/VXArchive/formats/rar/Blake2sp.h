#pragma once

#include <Arcavel/VXTypes.h>

#include <array>

/// BLAKE2sp, which RAR 5 may store in place of a CRC: the blocks of the data are dealt out to eight BLAKE2s hashes, and
/// a ninth hashes their results. OpenSSL's BLAKE2s does not take the parameters that this needs.
class Blake2sp {
public:
    static constexpr std::size_t kDigestSize = 32;
    using Digest = std::array<VXBYTE, kDigestSize>;

    Blake2sp();

    void add(VXBytes data);
    /// May be called once.
    Digest finish();

private:
    static constexpr std::size_t kBlockSize = 64;
    static constexpr VXUINT32 kLeafCount = 8;

    class Node {
    public:
        void start(VXUINT32 offset, VXUINT32 depth);
        /// `data` must not reach beyond the end of a block.
        void add(VXBytes data);
        Digest finish(bool isLastNode);

    private:
        void compress(bool isLastBlock, bool isLastNode);

        std::array<VXUINT32, 8> m_state{};
        std::array<VXBYTE, kBlockSize> m_block{};
        std::size_t m_held = 0;
        VXUINT64 m_total = 0;
    };

    std::array<Node, kLeafCount> m_leaves;
    VXUINT64 m_total = 0;
};
