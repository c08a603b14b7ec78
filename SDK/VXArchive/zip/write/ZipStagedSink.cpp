/*
 * Holds an entry's data in a buffer until commit, which writes the header to the output and then
 * copies the data after it. In the asInPlace manner the constructor fixes the header layout up
 * front, and headerFits checks the final item against it.
 */
#include "zip/write/ZipStagedSink.h"

#include "core/ScopeExit.h"
#include "zip/write/ZipCreateItemData.h"
#include "zip/write/ZipOutput.h"

ZipStagedSink::ZipStagedSink(ZipCreateItemData& data, VXStream* buffer, Manner manner,
                             std::function<void(VXStream*)> giveBack)
    : ZipEntrySink(data), m_buffer(buffer), m_giveBack(std::move(giveBack))
{
    if (manner == Manner::asInPlace)
        m_layout = m_output.layOutHeader(data);
}

ZipStagedSink::~ZipStagedSink()
{
    // The cipher goes first, while the buffer is still open. As a base class member it would
    // otherwise outlive this body.
    m_cipher.release();
    const ScopeExit giveBack([this] { m_giveBack ? m_giveBack(m_buffer) : void(); });
    // Scope exits run in reverse order, so the buffer is closed before giveBack receives it.
    const ScopeExit empty([this] { m_buffer->close(); });
}

bool ZipStagedSink::headerFits() const
{
    return !m_layout || m_data.item->fitsLocalHeader(*m_layout);
}

void ZipStagedSink::commit()
{
    m_buffer->seek(0, VX_SEEK_DIR_BEGIN);
    if (m_layout)
        m_output.beginEntry(m_data, *m_layout);
    else
        m_output.beginEntry(m_data);

    VXStream* archive = &m_output.stream();
    // Tested first because this branch alone transforms the data; the others copy the buffer as it
    // is.
    if (encryptsLate()) {
        const VXStreamPtr cipher = m_data.encryption.createStream(archive);
        copyReported(cipher, VX_PROGRESS_ENCRYPT);
        cipher->close();
    } else if (reportsEncrypting()) {
        copyReported(archive, VX_PROGRESS_ENCRYPT);
    } else if (reportsCopying()) {
        copyReported(archive, VX_PROGRESS_WRITE);
    } else {
        m_buffer->copyTo(archive, m_data.item->getCompressSize());
    }
}

void ZipStagedSink::copyReported(VXStream* target, VX_PROGRESS kind)
{
    const VXUINT64 size = m_data.item->getCompressSize();
    const ProgressStreamPtr progress = m_data.watch(target, kind, size);
    m_buffer->copyTo(progress, size);
    progress->close();
}
