#include "streams/TempBufferStream.h"

#include "streams/ByteSpans.h"

#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXStat.h>

VXStreamPtr TempBufferStream::create(VXCSTR folder, VXUINT32 maxSize, Seal seal)
{
    VX_RAISE_IF(!folder, VX_E_INVALID_PARAMETER, "szFolder == __null");
    return vxMake<TempBufferStream>(folder, maxSize, std::move(seal));
}

void* TempBufferStream::getInterface(VXUINT32 id)
{
    const bool asksForFile = id == VX_IID_FILE_STREAM || id == VX_IID_FILE_STREAM_IMPL;
    return asksForFile && m_file ? m_file->getInterface(id) : VXStream::getInterface(id);
}

VXUINT32 TempBufferStream::read(void* buffer, VXUINT32 size)
{
    if (m_inFile)
        return m_sealed->read(buffer, size);

    VXBytes unread = m_memory.bytes().first(m_size).subspan(m_position);
    VXMutableBytes wanted = mutableBytes(buffer, size);
    const VXUINT32 count = moveBytes(unread, wanted);
    m_position += count;
    return count;
}

VXUINT32 TempBufferStream::write(const void* buffer, VXUINT32 size)
{
    if (!m_inFile && size > m_limit - m_position)
        spill();
    if (m_inFile)
        return m_sealed->write(buffer, size);
    if (size == 0)
        return 0;

    if (!m_memory)
        m_memory.allocate(m_limit);
    std::memcpy(m_memory.data() + m_position, buffer, size);
    m_position += size;
    m_size = std::max(m_size, m_position);
    return size;
}

void TempBufferStream::spill()
{
    // Held aside, so that a failure leaves no half-written file for the next attempt.
    VXStreamPtr file = m_file ? std::move(m_file) : vxCreateTempFileStream(m_folder);
    // Each filling of the file has a seal of its own.
    VXStreamPtr sealed = m_seal ? m_seal(file) : file;
    // The write that does not fit covers whatever lies beyond the position.
    vxWriteFully(sealed, m_memory.bytes().first(m_position));
    m_file = std::move(file);
    m_sealed = std::move(sealed);
    m_inFile = true;
}

void TempBufferStream::flush()
{
    if (m_inFile)
        m_sealed->flush();
}

VXUINT64 TempBufferStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32)
{
    if (m_inFile)
        return m_sealed->seek(offset, origin);

    if (origin == VX_SEEK_DIR_BEGIN) {
        VX_RAISE_IF(offset < 0, VX_E_STREAM_CANNOT_SEEK);
        return m_position = static_cast<VXUINT32>(std::min<VXINT64>(offset, m_size));
    }
    const bool fromEnd = origin == VX_SEEK_DIR_END;
    const VXINT64 base = fromEnd ? m_size : m_position;
    VX_RAISE_IF(offset < -base, VX_E_STREAM_CANNOT_SEEK,
                fromEnd ? "static_cast<VXUINT64>(0 - offset) > m_size" : "static_cast<VXUINT64>(0 - offset) > m_pos");
    VX_RAISE_IF(offset > m_size - base, VX_E_STREAM_CANNOT_SEEK, "pos > m_size");
    return m_position = static_cast<VXUINT32>(base + offset);
}

void TempBufferStream::close()
{
    m_size = m_position = 0;
    if (!std::exchange(m_inFile, false))
        return;
    m_sealed.release();
    // A file that cannot be emptied, as after a failed write, is given up rather than used again.
    if (VXStreamPtr file = std::move(m_file); file->setSize(0))
        m_file = std::move(file);
}

VXUINT64 TempBufferStream::fileSize()
{
    const VXUINT64 position = m_file->tell();
    const VXUINT64 size = m_file->seek(0, VX_SEEK_DIR_END);
    m_file->seek(static_cast<VXINT64>(position), VX_SEEK_DIR_BEGIN);
    return size;
}

VXUINT32 TempBufferStream::getStat(VXStat* stat)
{
    if (stat)
        stat->setSize(m_inFile ? fileSize() : m_size);
    return 0;
}
