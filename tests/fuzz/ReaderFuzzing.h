#pragma once

#include "FuzzFolder.h"
#include "engine/ItemRange.h"
#include "streams/MemoryStream.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXLocale.h>
#include <Arcavel/VXSession.h>

/// Expanding a few bytes to gigabytes is legitimate but finds nothing, so larger entries are only listed.
inline constexpr VXUINT64 kLargestFuzzedEntry = 1 << 20;

/// Tests every entry of an archive that is open.
inline void checkEntries(VXExtractArchive& archive, VXUINT32 optionFlags)
{
    if (optionFlags & VX_ARCHIVE_OPTION_SEQUENTIAL) {
        // The items appear during the one walk, which tests each of them.
        const VXExtractCB takeAll = [](VXArchiveContext*, VXArchiveItem*, VX_EXTRACT_PHASE, VXStreamPtr&, VXUINT32,
                                       void*) -> VXUINT32 { return VX_S_OK; };
        archive.extractArchive(nullptr, takeAll, nullptr, VX_EXTRACT_STREAM_CHECKED);
        return;
    }
    for (VXArchiveItem* item : ItemRange::tree(&archive)) {
        if (item->getSize() <= kLargestFuzzedEntry)
            archive.extractToStream(nullptr, item, nullptr, VX_EXTRACT_STREAM_CHECKED);
    }
}

/// Opens a fuzzer's input as an archive of `type`, with archive options `optionFlags`, and checks its entries: once
/// from memory, and once from a file, as the program opens one.
inline int fuzzReader(VX_ARCHIVE_TYPE type, VXBytes input, VXUINT32 optionFlags = 0)
{
    static const VXPtr<VXSession> session = vxStartFuzzing();
    for (const bool fromFile : {false, true}) {
        try {
            VXPtr<VXArchiveOptions> options;
            if (optionFlags != 0) {
                options = vxCreateArchiveOptions(type);
                options->setFlags(optionFlags);
            }
            const VXExtractArchivePtr archive =
                fromFile ? VXExtractArchivePtr(
                               vxOpenArchiveFile(session, nullptr, vxFuzzFile(input, "input"), type, options))
                         : vxOpenArchiveStream(session, nullptr, MemoryStream::createForReading(input), type, options);
            if (archive)
                checkEntries(*archive, optionFlags);
        } catch (const VXException&) {
            // Damaged archives may be refused.
        }
    }
    return 0;
}
