/*
 * Writes an entry's header and data directly to the archive, then returns to write the header
 * again with the final values. `begin` fixes the layout that `commit` reuses, so the second header
 * takes exactly the room of the first. Data that wait for their CRC lie sealed in the archive
 * until `encryptInPlace` replaces them.
 */
#include "zip/write/ZipInPlaceSink.h"

#include "crypto/SealedStream.h"
#include "zip/write/ZipCreateItemData.h"
#include "zip/write/ZipOutput.h"

#include <algorithm>
#include <vector>

namespace {

constexpr VXUINT64 kChunkSize = 256 * 1024;

} // namespace

VXStream* ZipInPlaceSink::begin()
{
    m_layout = m_output.layOutHeader(m_data);
    m_output.beginEntry(m_data, m_layout);
    VXStream& archive = m_output.stream();
    if (!encryptsLate())
        return &archive;
    // Holds the place of the encryption header, so that the data already lie where their encrypted
    // form will go.
    vxWriteFully(&archive, std::vector<VXBYTE>(m_data.encryption.headerSize()));
    // Until the cipher can take their place, the data in the archive must not be readable.
    m_sealed = SealedStream::create(&archive, archive.tell());
    return m_sealed;
}

bool ZipInPlaceSink::headerFits() const
{
    return m_data.item->fitsLocalHeader(m_layout);
}

void ZipInPlaceSink::commit()
{
    const VXUINT64 end = m_output.stream().tell();
    m_output.seekTo(*m_data.start);
    m_output.beginEntry(m_data, m_layout);
    if (encryptsLate())
        encryptInPlace();
    else if (reportsEncrypting())
        m_data.watch(nullptr, VX_PROGRESS_ENCRYPT, m_data.item->getCompressSize())->close();
    // The next entry begins here, wherever the rewriting left off.
    m_output.seekTo(end);
}

void ZipInPlaceSink::encryptInPlace()
{
    VXStream& archive = m_output.stream();
    const VXUINT64 storedSize = m_data.item->getCompressSize();
    const VXStreamPtr cipher = m_data.encryption.createStream(&archive);
    const ProgressStreamPtr progress = m_data.watch(cipher, VX_PROGRESS_ENCRYPT, storedSize);

    std::vector<VXBYTE> chunk(std::min(storedSize, kChunkSize));
    // The overhead is no part of the sealed data. With 600 KiB of them, the rounds take 256, 256
    // and 88 KiB.
    for (VXUINT64 rest = storedSize - m_data.encryption.overhead(); rest > 0;) {
        const auto size = static_cast<VXUINT32>(std::min(rest, kChunkSize));
        // Reading the sealed data moves the archive too, so each chunk has to go back to where it
        // came from.
        const VXUINT64 position = archive.tell();
        vxReadExactly(m_sealed, chunk.data(), size, VX_E_ZIP_TRUNCATED);
        m_output.seekTo(position);
        vxWriteFully(progress, chunk.data(), size);
        rest -= size;
    }
    cipher->close();
    progress->close();
}
