/*
 * Delivers the data of single entries and verifies them. Extraction takes one of two paths: stored
 * data are copied straight from their extents, compressed data go through a decoder that is kept
 * between calls. Both paths feed one sink, which updates the checksums and writes to the target.
 * The kept decoder only moves forward, so going back to an earlier entry means expanding its run
 * again from the start.
 */
#include "formats/rar/RarContent.h"

#include "core/Crc32.h"
#include "formats/rar/Blake2sp.h"
#include "formats/rar/RarDirectory.h"
#include "streams/ByteSpans.h"

namespace {

/// Only such entries take part in a solid run.
bool isCompressed(const RarEntry& entry)
{
    return entry.method != RarEntry::kStored && entry.size != 0 && !entry.isFolder && !entry.isDatalessLink;
}

} // namespace

void RarContent::checkReadable(std::size_t index) const
{
    const RarEntry& entry = m_entries[index];
    if (entry.isEncrypted)
        vxRefuseEncryptedRar();
    VX_RAISE_IF(entry.obstacle, VX_E_RAR_ERROR, entry.obstacle);
}

VXUINT32 RarContent::extract(std::size_t index, VXStream* target)
{
    const RarEntry& entry = m_entries[index];
    // Stored data are taken whatever the size says, so that an entry that claims to be empty cannot hide them.
    const bool holdsNothing = entry.size == 0 && (entry.method != RarEntry::kStored || entry.packedSize() == 0);
    if (holdsNothing || entry.isDatalessLink)
        return VX_S_OK;

    VXUINT32 crc = VX_CRC32_INITIAL;
    Blake2sp hash;
    const PackedData::Sink sink = [&](VXBytes data) {
        crc = vxcrc32(data.data(), size32(data), crc);
        if (!entry.hash.isEmpty())
            hash.add(data);
        if (target)
            target->write(data.data(), size32(data));
    };
    if (!(isCompressed(entry) ? expand(index, sink) : copyStored(entry, sink)))
        return VX_E_COMPRESS_BAD_DATA;
    // A missing CRC falls back to the computed value and so matches. A hash is compared only if
    // the entry has one.
    const bool matches =
        entry.crc.value_or(~crc) == ~crc && (entry.hash.isEmpty() || std::ranges::equal(hash.finish(), entry.hash));
    return matches ? VX_S_OK : VX_E_ARCHIVE_CHECKSUM;
}

bool RarContent::copyStored(const RarEntry& entry, const PackedData::Sink& sink)
{
    const auto copy = [&](const RarExtent& extent) {
        m_volumes->seek(static_cast<VXINT64>(extent.offset), VX_SEEK_DIR_BEGIN, extent.volume);
        return PackedData(m_volumes, extent.size, sink).copy(extent.size);
    };
    // The sizes are compared first, so a mismatch fails before anything is written. Copying stops
    // at the first extent that fails.
    return entry.packedSize() == entry.size && std::ranges::all_of(entry.extents, copy);
}

bool RarContent::expand(std::size_t index, const PackedData::Sink& sink)
{
    const RarEntry& entry = m_entries[index];
    if (!m_decoder || !m_decoder->canReach(entry)) {
        // The old decoder goes first, so none is left over if making the new one raises.
        m_decoder.reset();
        m_decoder = std::make_unique<RarDecoder>(m_format, m_volumes, runOf(index));
    }
    // The library allows nothing but closing a reader that has failed, so the next entry needs a new one.
    bool complete = false;
    try {
        complete = m_decoder->expand(entry, sink);
    } catch (...) {
        m_decoder.reset();
        throw;
    }
    if (!complete)
        m_decoder.reset();
    return complete;
}

// Goes back to the nearest compressed entry that is not solid, or to entry 0, then forward to the
// next such entry. If A and D start runs and B and C are solid, C gives A, B, C. Stored entries
// and folders in between are left out.
std::vector<const RarEntry*> RarContent::runOf(std::size_t index) const
{
    const auto startsRun = [&](std::size_t i) { return isCompressed(m_entries[i]) && !m_entries[i].isSolid; };
    std::size_t first = index;
    while (first > 0 && !startsRun(first))
        --first;

    std::vector<const RarEntry*> run;
    for (std::size_t i = first; i < m_entries.size() && (i == first || !startsRun(i)); ++i) {
        if (isCompressed(m_entries[i]))
            run.push_back(&m_entries[i]);
    }
    return run;
}
