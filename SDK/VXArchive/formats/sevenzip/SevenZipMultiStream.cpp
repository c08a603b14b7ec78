/*
 * Maps positions in the whole set to a volume and an offset in it, through a table of volume ends
 * that grows as volumes are first opened.
 */
#include "formats/sevenzip/SevenZipMultiStream.h"

#include <Arcavel/VXArchiveFormats.h>

#include <algorithm>

VXStreamPtr vxOpenSevenZipVolumes(VXArchiveContext* context, VXCSTR fileName)
{
    return vxMake<SevenZipMultiStream>(context, fileName);
}

VXUINT64 SevenZipMultiStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32)
{
    const VXUINT64 target = positionOf(origin) + static_cast<VXUINT64>(offset);
    // A sum below zero wraps to a huge unsigned number, so this test catches it.
    VX_RAISE_IF(target > INT64_MAX, VX_E_STREAM_CANNOT_SEEK, "offset < 0");
    while (m_ends.empty() || m_ends.back() < target)
        VX_RAISE_IF(!openSegment(static_cast<VXUINT32>(m_ends.size())), VX_E_STREAM_CANNOT_SEEK,
                    "!openSegment(targetSegment)");

    // With ends at 100 and 250, target 100 stays at the end of segment 0, and 101 becomes offset 1
    // in segment 1.
    const auto targetSegment = static_cast<VXUINT32>(std::ranges::lower_bound(m_ends, target) - m_ends.begin());
    VX_RAISE_IF(!openSegment(targetSegment), VX_E_STREAM_CANNOT_SEEK);
    getSourceStream()->seek(static_cast<VXINT64>(target - startOf(targetSegment)), VX_SEEK_DIR_BEGIN);
    return target;
}

VXUINT64 SevenZipMultiStream::positionOf(VX_SEEK_DIR origin)
{
    if (origin == VX_SEEK_DIR_CURRENT)
        return startOf(m_segment) + (isOpen() ? getSourceStream()->tell() : 0);
    if (origin != VX_SEEK_DIR_END)
        return 0;
    while (openIfPresent(static_cast<VXUINT32>(m_ends.size()))) {
    }
    return m_ends.empty() ? 0 : m_ends.back();
}

void SevenZipMultiStream::onVolumeOpened(VXUINT32 segment, VXStream* volume)
{
    // A volume starts where the one before it ends, so none may be skipped.
    VX_RAISE_IF(segment > m_ends.size(), VX_E_STREAM_CANNOT_SEEK);
    if (segment == m_ends.size()) {
        VXStat stat(nullptr, VX_STAT_SIZE);
        volume->getStat(&stat);
        m_ends.push_back(startOf(segment) + stat.getSize());
    }
}
