#pragma once

#include "engine/ItemRange.h"
#include "streams/MemoryStream.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXLocale.h>
#include <Arcavel/VXSession.h>

/// Expanding a few bytes to gigabytes is legitimate but finds nothing, so larger entries are only listed.
inline constexpr VXUINT64 kLargestFuzzedEntry = 1 << 20;

/// Opens a fuzzer's input as an archive of `type`, and checks its entries.
inline int fuzzReader(VX_ARCHIVE_TYPE type, VXBytes input)
{
    static const VXPtr<VXSession> session = (vxInitLocale(), vxCreateSession());
    try {
        const auto archive =
            vxOpenArchiveStream(session, nullptr, MemoryStream::createForReading(input), type, nullptr);
        for (VXArchiveItem* item : ItemRange::tree(archive)) {
            if (item->getSize() <= kLargestFuzzedEntry)
                archive->extractToStream(nullptr, item, nullptr, VX_EXTRACT_STREAM_CHECKED);
        }
    } catch (const VXException&) {
        // Damaged archives may be refused.
    }
    return 0;
}
