/*
 * Walks the headers of an archive across its volumes and yields one entry at a time, with the
 * places of its packed data. Parts split over volumes are joined into one entry. Every volume must
 * be entered before its blocks are read, because that step sets the size, the format and the
 * position of the next block that reading relies on.
 */
#include "formats/rar/RarDirectory.h"

#include "formats/readonly/VolumeStream.h"

#include <Arcavel/VXCryptoAlg.h>

void vxRefuseEncryptedRar()
{
    vxRaise(vxIsFIPS() ? VX_E_CRYPTO_NOT_FIPS : VX_S_SKIP_ENCRYPTED, "encrypted RAR archives are not supported");
}

RarDirectory::RarDirectory(VXStream* volumes) : m_volumes(volumes)
{
    enterVolume();
}

std::optional<RarEntry> RarDirectory::next()
{
    // Where the header after a damaged one begins is not known.
    if (m_metDamage)
        return std::nullopt;
    std::optional<RarEntry> entry = nextPart(false);
    m_metDamage = entry && entry->hasDamagedHeader;
    if (m_metDamage)
        return entry;
    // Its first part was not seen, so it is listed but cannot be extracted.
    if (entry && entry->isContinuation)
        entry->obstacle = "the entry begins in an earlier volume";

    while (entry && entry->continuesLater) {
        // When told to go on, nextPart never returns nothing, so the result is used without a
        // test.
        std::optional<RarEntry> part = nextPart(true);
        if (part->hasDamagedHeader) {
            entry->hasDamagedHeader = m_metDamage = true;
            break;
        }
        VX_RAISE_IF(!part->isContinuation || part->name != entry->name, VX_E_RAR_HEADER);
        entry->extents.push_back(part->extents.front());
        entry->continuesLater = part->continuesLater;
        // Only the last part has the checksums of the whole.
        entry->crc = part->crc;
        entry->hash = std::move(part->hash);
    }
    return entry;
}

std::optional<RarEntry> RarDirectory::nextPart(bool mustGoOn)
{
    for (;;) {
        RarBlock block = readBlock();
        if (block.kind == RarBlock::Kind::entry) {
            // m_nextBlock already lies behind the data: with data at 120 and 500 bytes long it is
            // 620, and subtracting the size gives 120 again.
            block.entry.extents = {{m_volumes->getSegment(), m_nextBlock - block.dataSize, block.dataSize}};
            return std::move(block.entry);
        }
        if (block.kind == RarBlock::Kind::volumeEnd) {
            // A part that must follow outweighs an end block that announces no further volume.
            if (!block.hasNextVolume && !mustGoOn)
                return std::nullopt;
            vxSeekToNextVolume(m_volumes);
            enterVolume();
        }
    }
}

// The signature comes before the first block, as finding it sets both the format and the position
// that readBlock uses.
void RarDirectory::enterVolume()
{
    m_volumeSize = m_volumes->seek(0, VX_SEEK_DIR_END);
    skipSignature();
    const RarBlock start = readBlock();
    VX_RAISE_IF(start.kind != RarBlock::Kind::volumeStart, VX_E_RAR_HEADER);
    m_hasOldVolumeNames = start.hasOldVolumeNames;
}

void RarDirectory::skipSignature()
{
    constexpr VXUINT32 kLongestSignature = 8;
    constexpr VXUINT32 kMaxStubSize = 1024 * 1024;
    // The start alone is tried first; only if that fails is about a megabyte searched, for
    // archives with something in front. After 1000 such bytes, the first RAR 5 block is at 1000 +
    // 8 = 1008.
    for (const VXUINT32 searched : {kLongestSignature, kMaxStubSize + kLongestSignature}) {
        std::string start(searched, '\0');
        m_volumes->seek(0, VX_SEEK_DIR_BEGIN);
        start.resize(vxReadFully(m_volumes, start.data(), searched));

        // The earlier signature wins. One that is absent gives npos, the largest value, and so
        // loses.
        const RarFormat& format = start.find(g_rar5.signature) < start.find(g_rar4.signature) ? g_rar5 : g_rar4;
        if (const std::size_t offset = start.find(format.signature); offset != start.npos) {
            // All volumes must be of the same format.
            VX_RAISE_IF(m_format && m_format != &format, VX_E_RAR_HEADER);
            m_format = &format;
            m_nextBlock = offset + format.signature.size();
            return;
        }
    }
    vxRaise(VX_E_RAR_HEADER, "no signature");
}

RarBlock RarDirectory::readBlock()
{
    // Such a format may stop without an end block, so reaching the end of the volume stands for
    // one.
    if (m_nextBlock == m_volumeSize && m_format->mayLackEnd)
        return {.kind = RarBlock::Kind::volumeEnd};

    m_volumes->seek(static_cast<VXINT64>(m_nextBlock), VX_SEEK_DIR_BEGIN);
    RarBlock block = m_format->readBlock(m_volumes);
    // Its sizes may be wrong, and nothing after it is read.
    if (block.entry.hasDamagedHeader)
        return block;
    if (block.kind == RarBlock::Kind::encryption)
        vxRefuseEncryptedRar();

    const VXUINT64 dataStart = m_volumes->tell();
    // Written as a subtraction because adding a huge data size to the start could overflow; the
    // first test keeps the subtraction from wrapping.
    VX_RAISE_IF(dataStart > m_volumeSize || block.dataSize > m_volumeSize - dataStart, VX_E_RAR_HEADER);
    VX_RAISE_IF(block.entry.size > INT64_MAX, VX_E_RAR_HEADER);
    m_nextBlock = dataStart + block.dataSize;
    return block;
}
