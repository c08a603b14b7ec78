/*
 * Keeps a whole stream in a string, with limits that let tests provoke short reads and full
 * targets. Reads, writes and seeks share one position, and the free functions below drive any
 * stream in chosen steps.
 */
#include "support/StringStream.h"

#include <Arcavel/VXStat.h>

#include <algorithm>

VXUINT32 StringStream::read(void* buffer, VXUINT32 size)
{
    // The start is clamped because string::copy throws when it lies past the end; here such a read
    // gives 0 bytes.
    const auto count = data.copy(static_cast<char*>(buffer), std::min(size, maxRead), std::min(position, data.size()));
    position += count;
    return static_cast<VXUINT32>(count);
}

VXUINT32 StringStream::write(const void* buffer, VXUINT32 size)
{
    writeSizes.push_back(size);
    // With a capacity of 10 and the position at 8, writing 5 bytes stores 2 and returns 2.
    const std::size_t count = std::min<std::size_t>(size, capacity - std::min(position, capacity));
    // If an earlier seek went past the end, the gap is filled with NUL bytes.
    data.resize(std::max(data.size(), position + count));
    std::copy_n(static_cast<const char*>(buffer), count, data.data() + position);
    position += count;
    return static_cast<VXUINT32>(count);
}

VXUINT64 StringStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32)
{
    // Indexed by the origin: start, current position, end.
    const std::size_t bases[] = {0, position, data.size()};
    const VXINT64 target = static_cast<VXINT64>(bases[origin]) + offset;
    VX_RAISE_IF(target < 0, VX_E_STREAM_CANNOT_SEEK);
    return position = static_cast<std::size_t>(target);
}

VXBOOL StringStream::setSize(VXUINT64 size)
{
    data.resize(size);
    // Resizing also moves the position to the new end.
    position = size;
    return true;
}

VXUINT32 StringStream::getStat(VXStat* stat)
{
    if (stat) {
        stat->setUsageMask(VX_STAT_NONE);
        stat->setSize(data.size());
    }
    return VX_STREAM_READ | VX_STREAM_WRITE | VX_STREAM_REWIND | VX_STREAM_SEEK | VX_STREAM_RESIZE |
           (position >= data.size() ? VX_STREAM_EOF : 0);
}

std::string readOnce(VXStream* stream, VXUINT32 size)
{
    std::string data(size, '\0');
    data.resize(stream->read(data.data(), size));
    return data;
}

std::string readToEnd(VXStream* stream, VXUINT32 step)
{
    std::string data;
    // A short read does not stop the loop; only an empty one does.
    for (std::string piece; !(piece = readOnce(stream, step)).empty();)
        data += piece;
    return data;
}

std::size_t writeInSteps(VXStream* stream, std::string_view data, VXUINT32 step)
{
    std::size_t written = 0;
    for (std::size_t done = 0; done < data.size(); done += step) {
        const std::string_view piece = data.substr(done, step);
        // A short write is not retried, so a total below the size of the data shows that some was
        // refused.
        written += stream->write(piece.data(), static_cast<VXUINT32>(piece.size()));
    }
    return written;
}
