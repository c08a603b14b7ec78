#include "streams/ItemStream.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXArchiveFolder.h>
#include <Arcavel/VXArchiveItem.h>

#include <exception>

ItemStream::ItemStream(VXArchiveContext* context, VXArchiveRootFolder* archive)
    : FilteredStream(nullptr), m_context(context), m_archive(archive)
{}

ItemStream::~ItemStream() = default;

void ItemStream::bind(VXStream* stream, VXArchiveItem* item)
{
    // They may be the ones that closing lets go of.
    VXStreamPtr nextStream = stream;
    VXPtr<VXArchiveItem> nextItem = item;
    close();
    m_pStream = std::move(nextStream);
    m_item = std::move(nextItem);
    m_state = m_context ? State::Bound : State::Idle;
}

/// `transfer` returns the bytes to watch and the count of the stream below.
template <class Transfer>
VXUINT32 ItemStream::watched(Transfer transfer)
try {
    if (m_state == State::Bound) {
        m_state = State::Active;
        beginItem();
    }
    const auto [bytes, count] = transfer();
    if (m_state == State::Active)
        watch(bytes, count);
    return count;
} catch (...) {
    finish(vxCurrentExceptionStatus(), false);
    throw;
}

VXUINT32 ItemStream::read(void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(!m_pStream, VX_E_STREAM_CLOSED);
    VX_RAISE_IF(!buffer || !size, VX_E_INVALID_PARAMETER, "!pBuffer || !len");
    return watched([&] {
        const VXUINT32 count = m_pStream->read(buffer, size);
        return std::pair(vxBytes(buffer, count), count);
    });
}

VXUINT32 ItemStream::write(const void* buffer, VXUINT32 size)
{
    if (size == 0)
        return 0;
    VX_RAISE_IF(!buffer, VX_E_INVALID_PARAMETER, "!pBuffer");
    return watched([&] { return std::pair(vxBytes(buffer, size), m_pStream ? m_pStream->write(buffer, size) : size); });
}

VXUINT64 ItemStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    if (m_pStream)
        return m_pStream->seek(offset, origin, segment);
    VX_RAISE_IF(offset != 0 || origin != VX_SEEK_DIR_CURRENT, VX_E_STREAM_CLOSED);
    return 0;
}

void ItemStream::finish(VXUINT32 status, VXBOOL mayRaise)
{
    std::exception_ptr failure;
    try {
        if (const State state = std::exchange(m_state, State::Idle); state != State::Idle)
            endItem(status, state == State::Active);
    } catch (...) {
        failure = std::current_exception();
    }
    m_pStream.release();
    m_item.release();
    if (failure && mayRaise)
        std::rethrow_exception(failure);
}
