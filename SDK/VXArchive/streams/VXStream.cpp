/*
 * Gives streams their default answers and supplies the loops that move whole blocks through `read`
 * and `write`. A read may return less than was asked, and only 0 counts as the end, so the loops
 * repeat until then.
 */
#include <Arcavel/VXStream.h>

#include <algorithm>

namespace {

// Progress steps follow this size, and the test for text sees only the first chunk.
constexpr VXUINT64 kCopyChunkSize = 32768;

} // namespace

// Moves nothing, so a stream that cannot seek, such as TransformStream, can still answer.
VXUINT64 VXStream::tell()
{
    return seek(0, VX_SEEK_DIR_CURRENT, VX_SEEK_SEGMENT_CURRENT);
}

VXUINT32 VXStream::getSegment()
{
    return 0;
}

VXUINT32 VXStream::getSegmentCount()
{
    return 1;
}

void VXStream::copyTo(VXStream* target, VXUINT64 count, VXUINT64* read, VXUINT64* written)
{
    vxStreamCopyTo(this, target, count, read, written);
}

void vxStreamCopyTo(VXStream* source, VXStream* target, VXUINT64 count, VXUINT64* read, VXUINT64* written)
{
    VX_RAISE_IF(!source, VX_E_INVALID_PARAMETER, "pSource == __null");
    VXBuffer chunk;
    chunk.resize(std::min(count, kCopyChunkSize));

    VXUINT64 totalRead = 0;
    VXUINT64 totalWritten = 0;
    while (totalRead < count) {
        // 70000 bytes go as 32768, 32768 and 4464.
        const auto wanted = static_cast<VXUINT32>(std::min(count - totalRead, kCopyChunkSize));
        const VXUINT32 size = source->read(chunk.base(), wanted);
        if (size == 0)
            break;
        totalRead += size;
        // Without a target the bytes are just read past. A short write does not stop the copy; it
        // shows only in the total.
        if (target)
            totalWritten += target->write(chunk.base(), size);
    }
    if (read)
        *read = totalRead;
    if (written)
        *written = totalWritten;
}

VXUINT32 vxReadFully(VXStream* stream, void* buffer, VXUINT32 size)
{
    VXUINT32 filled = 0;
    while (filled < size) {
        const VXUINT32 count = stream->read(static_cast<LPBYTE>(buffer) + filled, size - filled);
        if (count == 0)
            break;
        filled += count;
    }
    return filled;
}

void vxReadExactly(VXStream* stream, void* buffer, VXUINT32 size, VXUINT32 status)
{
    VX_RAISE_IF(vxReadFully(stream, buffer, size) != size, status);
}

void vxWriteFully(VXStream* stream, const void* buffer, VXUINT32 size)
{
    // Nothing is called for a size of 0, because an empty write ends the data in a
    // TransformStream.
    VX_RAISE_IF(size > 0 && stream->write(buffer, size) < size, VX_E_STREAM_FULL);
}

void vxWriteFully(VXStream* stream, VXBytes bytes)
{
    VX_RAISE_IF(bytes.size() > VXUINT32_MAX, VX_E_STREAM_WRITE_TOO_LARGE);
    vxWriteFully(stream, bytes.data(), static_cast<VXUINT32>(bytes.size()));
}
