#include "zip/read/ZipLocalExtractArchive.h"

#include "engine/ArchiveProgress.h"
#include "zip/read/ZipDataSubStream.h"
#include "zip/read/ZipMultiStream.h"
#include "zip/read/ZipScanStream.h"
#include "zip/read/ZipTree.h"

#include <algorithm>

ExtractArchivePtr vxCreateZipLocalReader(VXSession*, VX_ARCHIVE_TYPE)
{
    return ZipLocalExtractArchive::create(0);
}

VXPtr<ZipLocalExtractArchive> ZipLocalExtractArchive::create(VXUINT32 flags)
{
    return vxMake<ZipLocalExtractArchive>(flags);
}

VXBOOL ZipLocalExtractArchive::loadDirectory(VXArchiveContext* context)
{
    const ArchiveProgress progress(context, this);
    vxCheckAbort(progress.begin(nullptr, VX_PROGRESS_DIR_LOAD, nullptr, 0));
    VXUINT32 status = VX_S_OK;
    try {
        walk(progress);
    } catch (...) {
        status = vxCurrentExceptionStatus();
    }
    progress.end(nullptr, VX_PROGRESS_DIR_LOAD, nullptr, status);
    vxCheckAbort(status);

    m_pRootFolder->setSegmentCount(getSourceStream()->getSegmentCount());
    resolveLinksAndTimes(std::exchange(m_centralEntries, {}));
    return itemCount(VX_ITEM_FILES_AND_FOLDERS, false) > 0;
}

void ZipLocalExtractArchive::walk(const ArchiveProgress& progress)
{
    const VXStreamPtr source = getSourceStream();
    if (auto* volumes = vx_qi<ZipMultiStream>(source))
        volumes->setFlags(volumes->getFlags() | ZipMultiStream::FLAG_SEARCH_LAST);
    source->seek(0, VX_SEEK_DIR_BEGIN, 0);

    const auto input = ZipScanStream::create(source);
    while (const auto signature = input->findRecord({ZIP_LOCAL_SIG, ZIP_CENTRAL_SIG})) {
        if (signature == ZIP_LOCAL_SIG)
            loadLocal(*input, progress);
        else
            loadCentral(*input, progress);
    }
}

void ZipLocalExtractArchive::loadLocal(ZipScanStream& input, const ArchiveProgress& progress)
{
    const ZipArchiveItemPtr entry = ZipArchiveItem::create();
    entry->setStreamPosition(input.tell(), input.getSegment(), VX_ITEM_POSITION_DATA);
    entry->readLocalHeader(&input, 0, VX_CP_OEM);
    const bool described = entry->hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR);
    // Data whose descriptor is not there go as far as the input, and an archive stored in them is cut with them.
    if (described && !readDescriptor(input, *entry) && vxZipHoldsPlainData(*entry))
        input.skipArchive(VXUINT64_MAX);
    if (const auto placed = vxZipAddEntry(*m_pRootFolder, *entry, progress))
        vxCheckAbort(progress.step(*placed, VX_PROGRESS_DIR_LOAD, nullptr, ++m_localCount, 0));
    if (m_skipData && !described)
        input.skip(entry->getCompressSize());
    else if (!described)
        passData(input, *entry);
}

/// The walk goes on behind the data where a record follows them, or the input ends there; their bytes are no headers
/// of this archive. Data whose size is damaged are walked through for the headers behind them, except that an archive
/// of their own is passed over whole.
void ZipLocalExtractArchive::passData(ZipScanStream& input, const ZipArchiveItem& entry)
{
    constexpr VXUINT32 kFollowers[] = {ZIP_LOCAL_SIG, ZIP_CENTRAL_SIG, ZIP_CENTRAL_END_SIG, ZIP_NEW_CENTRAL_END_SIG,
                                       ZIP_CENTRAL_EXTRA_DATA_SIG};
    const VXUINT64 size = entry.getCompressSize();
    if (size == 0)
        return;
    const VXUINT64 dataOffset = input.tell();
    const VXUINT32 dataSegment = input.getSegment();
    if (input.skip(size)) {
        const std::optional<VXUINT32> next = input.peekSignature();
        if (!next || std::ranges::count(kFollowers, *next) > 0)
            return;
    }
    input.seek(static_cast<VXINT64>(dataOffset), VX_SEEK_DIR_BEGIN, dataSegment);
    if (vxZipHoldsPlainData(entry))
        input.skipArchive(size);
}

/// Takes the CRC and sizes from the descriptor behind the entry's data, where one is found that gives their size; the
/// walk then goes on behind it. Otherwise it goes on at the data, the entry's size stays unknown, and it returns false.
bool ZipLocalExtractArchive::readDescriptor(ZipScanStream& input, ZipArchiveItem& entry)
{
    const VXUINT64 dataOffset = input.tell();
    const VXUINT32 dataSegment = input.getSegment();
    const bool plainData = vxZipHoldsPlainData(entry);
    if (!m_descriptorEnds.mayEnd(input, dataSegment, dataOffset, plainData))
        return false;
    try {
        const auto data = vxMake<ZipDataSubStream>(&input, entry.hasLocalZip64(), plainData);
        data->copyTo(nullptr);
        if (data->takeDescriptor(entry)) {
            m_described.insert(&entry);
            return true;
        }
    } catch (const VXException& failure) {
        if (failure.getStatus() != VX_E_ZIP_TRUNCATED)
            throw;
        // The headers behind, written again by a writer that retried, say, would each read the same bytes in vain.
        m_descriptorEnds.noteNoEnd(dataSegment, dataOffset);
    }
    input.seek(static_cast<VXINT64>(dataOffset), VX_SEEK_DIR_BEGIN, dataSegment);
    return false;
}

void ZipLocalExtractArchive::loadCentral(ZipScanStream& input, const ArchiveProgress& progress)
{
    const ZipArchiveItemPtr entry = ZipArchiveItem::create();
    entry->readCentralHeader(&input, 0, VX_CP_OEM);
    m_signatures->parseItem(*entry);

    const auto* twin = vx_qi<ZipArchiveItem>(findItem(entry->getName(), VX_ITEM_FILES_AND_FOLDERS | VX_FIND_NO_LINKS));
    if (twin && twin->getStreamOffset(VX_ITEM_POSITION_DATA) == entry->getStreamOffset(VX_ITEM_POSITION_DATA) &&
        twin->getStreamSegment(VX_ITEM_POSITION_DATA) == entry->getStreamSegment(VX_ITEM_POSITION_DATA) &&
        vxZipReplaceEntry(*m_pRootFolder, *entry, progress).value_or(nullptr))
        m_centralEntries.push_back(entry);
}

VXStreamPtr ZipLocalExtractArchive::openStoredData(VXStream& archive, ZipArchiveItem& item)
{
    const bool isCentral =
        item.getStreamOffset(VX_ITEM_POSITION_DIRECTORY) != 0 || item.getStreamSegment(VX_ITEM_POSITION_DIRECTORY) != 0;
    const bool sizeIsOpen = item.getCompressSize() == 0 || item.getCompressSize() == ZIP_OVERFLOW32;
    VX_RAISE_IF(!isCentral && sizeIsOpen && item.hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR) &&
                    !m_described.contains(&item),
                VX_E_COMPRESS_PREMATURE_END);
    return ZipExtractArchive::openStoredData(archive, item);
}
