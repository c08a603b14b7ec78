/*
 * Keeps the last kHistorySize bytes ahead of the next batch by sliding them to the start of the
 * buffer, and rotates them when the ring restarts.
 */
#include "codecs/deflate/OutputWindow.h"

namespace codecs::deflate {

void OutputWindow::beginBatch()
{
    if (m_end > kSlideThreshold)
        slide();
    m_limit = m_end + kBatchSize;
}

void OutputWindow::restartRing()
{
    slide();
    std::uint8_t* const ringStart = next() - m_ringOffset;
    std::rotate(m_bytes.data(), ringStart, next());
    m_ringOffset = 0;
    beginBatch();
}

void OutputWindow::slide()
{
    const std::size_t kept = std::min(m_end, kHistorySize);
    std::memmove(m_bytes.data() + kHistorySize - kept, next() - kept, kept);
    std::memset(m_bytes.data(), 0, kHistorySize - kept);
    // Needs the old m_end, so it has to come before the reset below.
    m_ringOffset = (m_ringOffset + m_end) % kHistorySize;
    m_end = m_delivered = kHistorySize;
}

} // namespace codecs::deflate
