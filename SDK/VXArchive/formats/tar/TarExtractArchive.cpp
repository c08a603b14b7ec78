#include "formats/tar/TarExtractArchive.h"

#include "crypto/SealedStream.h"
#include "engine/ArchiveProgress.h"
#include "engine/ExtractWalk.h"
#include "engine/FileItem.h"
#include "formats/tar/TarArchiveItem.h"
#include "formats/tar/TarBlock.h"
#include "streams/ExtractArchiveItemStream.h"
#include "streams/SubStream.h"

#include <Arcavel/VXCompressStream.h>
#include <Arcavel/VXException.h>
#include <Arcavel/VXFileStream.h>

#include <algorithm>

namespace {

constexpr VXCSTR kTemporaryCopyName = L"tar-temp-extract-stream";
/// What a header that is not one raises, as opposed to a failure to read it.
constexpr VXUINT32 kUnsoundHeader[] = {VX_E_TAR_HEADER, VX_E_TAR_CHECKSUM, VX_E_TAR_READ_CHECKSUM, VX_E_TAR_READ_MODE};
/// Up to this many files, expanding the archive once for each is cheaper than keeping a copy of it.
constexpr VXUINT32 kMaxFilesToReread = 5;

/// Made for the entry that has just been read, if any: its data follow.
VXPtr<TarArchiveItem> itemOf(const std::optional<TarEntry>& entry, VXStream* archive)
{
    if (!entry)
        return {};
    const auto item = vxMake<TarArchiveItem>(*entry);
    item->setStreamPosition(archive->tell(), 0, VX_ITEM_POSITION_DATA);
    return item;
}

/// Tells `progress` of what follows the entries and is none, naming the archive.
void reportDamageAfterEntries(VXStream* archive, const ArchiveProgress& progress)
{
    VXStat file(nullptr, VX_STAT_NAME);
    archive->getStat(&file);
    vxReportTrailingData(progress, nullptr, file.getName());
}

/// Reads the entry after `previous`, if there is one, from where its data end.
///
/// Where entries have been read and what follows them is no header, the walk reads on from the next block that passes
/// as one, as the peers do; without one, only the end blocks were missing or damaged. The entries around are whole.
/// Bytes after the compressed data are left to the container to tell; anything else that stands in the place of a
/// header is told to `progress`, if given, naming the archive.
///
/// A hard link without pax records is taken to carry no data, as old tars write it; one that carried data all the
/// same has them where the next header should be. When the first header that follows lies where the link's size ends,
/// the file is its target's, as after a pax link with data, and `progress` is told of the spot, naming the link.
/// `skipTo` moves forward, false if it cannot.
template <class Skip>
VXPtr<TarArchiveItem> readItemAfter(VXStream* archive, TarGlobalValues& globals, TarArchiveItem* previous,
                                    const Skip& skipTo, const ArchiveProgress* progress)
{
    const VXUINT64 start = archive->tell();
    const TarGlobalValues before = globals;
    try {
        return itemOf(vxReadTarEntry(archive, globals), archive);
    } catch (const VXException& failure) {
        // What failed must be the header itself, not the reading of it.
        const bool unsound = std::ranges::find(kUnsoundHeader, failure.getStatus()) != std::end(kUnsoundHeader);
        if (!previous || (!unsound && failure.getStatus() != VX_E_COMPRESS_TRAILING_DATA))
            throw;
        if (!unsound)
            return {};
    }

    // What a failed header seemed to say is none of the entries'. Blocks are counted from the start of the archive.
    globals = before;
    const VXUINT64 unclaimed = previous->getUnclaimedLength();
    const VXUINT64 linkEnd = start + unclaimed + vxTarPadding(unclaimed);
    auto report = [&, reported = false](bool namesLink) mutable {
        if (!progress || std::exchange(reported, true))
            return;
        if (namesLink)
            vxCheckAbort(progress->result(previous, VX_PROGRESS_INVALID_ITEM_NAME, previous->getPath().c_str(),
                                          VX_E_ZIP_CENTRAL_HEADER));
        else
            reportDamageAfterEntries(archive, *progress);
    };
    for (VXUINT64 position = archive->tell(); skipTo(position + vxTarPadding(position)); position = archive->tell()) {
        VXUINT64 header = 0;
        try {
            const std::optional<TarEntry> entry = vxReadTarEntryAfterDamage(archive, globals, header);
            report(entry && unclaimed != 0 && header == linkEnd);
            return itemOf(entry, archive);
        } catch (const VXException& failure) {
            const bool unsound = std::ranges::find(kUnsoundHeader, failure.getStatus()) != std::end(kUnsoundHeader);
            if (!unsound && failure.getStatus() != VX_E_COMPRESS_TRAILING_DATA)
                throw;
            report(false);
            if (!unsound)
                return {};
            globals = before;
        }
    }
    report(false);
    return {};
}

VXUINT64 endOf(const TarArchiveItem& item)
{
    return item.getStreamOffset(VX_ITEM_POSITION_DATA) + item.getDataLength() + vxTarPadding(item.getDataLength());
}

/// Reads on to `offset`. False when the archive ends before.
bool readUpTo(VXStream* archive, VXUINT64 offset)
{
    vxStreamCopyTo(archive, nullptr, offset - archive->tell());
    return archive->tell() == offset;
}

VXUINT64 sizeOf(VXStream* archive)
{
    const VXUINT64 position = archive->tell();
    const VXUINT64 size = archive->seek(0, VX_SEEK_DIR_END);
    archive->seek(static_cast<VXINT64>(position), VX_SEEK_DIR_BEGIN);
    return size;
}

/// A decompressor or a message checks its data only when it reaches their end, which lies beyond that of the tar.
/// Bytes after the compressed data that begin no further stream are told to `progress`, naming the archive.
void verifyContainer(VXStream* archive, bool inMessage, const ArchiveProgress& progress)
{
    if (!inMessage && !vx_qi<VXCompressStream>(archive))
        return;
    try {
        archive->copyTo(nullptr);
    } catch (const VXException& failure) {
        if (failure.getStatus() != VX_E_COMPRESS_TRAILING_DATA)
            throw;
        reportDamageAfterEntries(archive, progress);
    }
}

void requireExtractable(VXArchiveItem* item)
{
    const auto* entry = vx_qi<TarArchiveItem>(item);
    VX_RAISE_IF(!entry, VX_E_INVALID_PARAMETER);
    VX_RAISE_IF(!entry->hasWholeData(), VX_E_ZIP_UNSUPPORTED_METHOD);
    VX_RAISE_IF(entry->isTruncated(), VX_E_TAR_TRUNCATED);
}

} // namespace

ExtractArchivePtr vxCreateTarReader(VXSession*, VX_ARCHIVE_TYPE type)
{
    return vxMake<TarExtractArchive>(type);
}

VXBOOL TarExtractArchive::initializeStream(VXStream* stream)
{
    auto* decompressor = vx_qi<VXCompressStream>(stream);
    const VX_COMPRESS_METHOD method = decompressor ? decompressor->getCompressMethodID() : VX_COMPRESS_METHOD_STORE;
    m_type = m_inMessage                            ? VX_ARCHIVE_TYPE_OPENPGP_TAR
             : method == VX_COMPRESS_METHOD_DEFLATE ? VX_ARCHIVE_TYPE_TGZ
             : method == VX_COMPRESS_METHOD_BZIP2   ? VX_ARCHIVE_TYPE_TBZ
                                                    : VX_ARCHIVE_TYPE_TAR;
    return ExtractArchive::initializeStream(stream);
}

VXBOOL TarExtractArchive::loadDirectory(VXArchiveContext* context)
{
    const VXStreamPtr archive = getSourceStream();
    const bool canSeek = (archive->getStat() & VX_STREAM_SEEK) != 0;
    if (!canSeek)
        m_flags |= VX_ARCHIVE_FLAG_SOLID;
    const VXUINT64 archiveSize = canSeek ? sizeOf(archive) : 0;
    const auto skipTo = [&](VXUINT64 offset) {
        if (!canSeek)
            return readUpTo(archive, offset);
        return offset <= archiveSize && archive->seek(static_cast<VXINT64>(offset), VX_SEEK_DIR_BEGIN) == offset;
    };

    const ArchiveProgress progress(context, this);
    vxCheckAbort(progress.begin(nullptr, VX_PROGRESS_DIR_LOAD, nullptr, 0));
    VXUINT32 itemsFiled = 0;
    VXUINT32 linkCount = 0;
    TarGlobalValues globals;
    VXPtr<TarArchiveItem> entry;
    while ((entry = readItemAfter(archive, globals, entry.get(), skipTo, &progress))) {
        if (VXArchiveItem* item = fileItem(entry, progress)) {
            if (!canSeek)
                m_itemsByOffset.emplace(entry->getStreamOffset(VX_ITEM_POSITION_DATA), item);
            linkCount += item->hasFlag(VX_ITEM_FLAG_LINK) ? 1 : 0;
            vxCheckAbort(progress.step(item, VX_PROGRESS_DIR_LOAD, nullptr, ++itemsFiled, 0));
        }
        if (!skipTo(endOf(*entry))) {
            entry->markTruncated();
            break;
        }
    }
    verifyContainer(archive, m_inMessage, progress);

    establishLink(linkCount);
    m_fileCount = itemCount(VX_ITEM_FLAG_NON_FOLDER, true);
    progress.end(nullptr, VX_PROGRESS_DIR_LOAD, nullptr, VX_S_OK);
    return true;
}

/// Null for the entry of "./", which stands for no item, and for one that lies too deep, which is refused alone. An
/// entry takes the place of one of the same path before it: appending to a tar is how it is updated. A hard link
/// keeps the data that its target had when it came.
VXArchiveItem* TarExtractArchive::fileItem(TarArchiveItem* item, const ArchiveProgress& progress)
{
    const VXString name = item->getName();
    const PlaceTaking appended{.sameName =
                                   [item](const VXArchiveItem& before) {
                                       const auto* entry = vx_qi<TarArchiveItem>(&before);
                                       return !entry || item->hasStoredNameOf(*entry);
                                   },
                               .folderReplacesFile = true};
    VXPtr<VXArchiveItem> displaced;
    VXArchiveItem* filed = vxFileItemInPlace(*m_pRootFolder, item, VX_INSERT_MAKE_UNIQUE | VX_INSERT_SKIP_EMPTY,
                                             progress, &displaced, appended)
                               .value_or(nullptr);
    if (filed)
        item->bindLinkedItem();
    vxReportRenamedItem(progress, filed, name);
    if (!displaced)
        return filed;
    // An entry that made way still brings the data of the links that came between it and its successor, under the
    // path that it had, which a folder's has without the slash.
    if (displaced->hasFlag(VX_ITEM_FLAG_LINK_TARGET)) {
        const VXString path = filed->getPath();
        std::wstring_view file = vxView(path);
        while (file.ends_with(L'/'))
            file.remove_suffix(1);
        vx_qi<VXArchiveItemUpdate>(displaced)->setName(VXString(file));
    } else {
        m_itemsByOffset.erase(displaced->getStreamOffset(VX_ITEM_POSITION_DATA));
    }
    return filed;
}

VXStreamPtr TarExtractArchive::extractStream(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags)
{
    if (!item) {
        VX_RAISE_IF(flags != VX_EXTRACT_STREAM_RAW, VX_E_INVALID_PARAMETER);
        return getArchiveStream(context);
    }
    if (item->hasFlag(VX_ITEM_FLAG_FOLDER))
        return {};
    requireExtractable(item);

    const VXStreamPtr archive =
        item->getSize() > 0 ? openAt(context, item->getStreamOffset(VX_ITEM_POSITION_DATA)) : getArchiveStream(context);
    return ExtractArchiveItemStream::create(SubStream::create(archive, item->getSize()), item, flags, archive, nullptr,
                                            nullptr);
}

VXStreamPtr TarExtractArchive::openAt(VXArchiveContext* context, VXUINT64 offset)
{
    const bool solid = hasFlag(VX_ARCHIVE_FLAG_SOLID);
    if (solid && m_fileCount <= kMaxFilesToReread) {
        VXStreamPtr archive = getArchiveStream(context);
        if (archive->tell() > offset)
            archive->seek(0, VX_SEEK_DIR_BEGIN);
        VX_RAISE_IF(!readUpTo(archive, offset), VX_E_TAR_TRUNCATED);
        return archive;
    }
    VXStreamPtr archive = solid ? getTemporaryCopy(context) : getArchiveStream(context);
    archive->seek(static_cast<VXINT64>(offset), VX_SEEK_DIR_BEGIN);
    return archive;
}

VXStreamPtr TarExtractArchive::getTemporaryCopy(VXArchiveContext* context)
{
    VXStreamPtr copy =
        context ? vx_qi<VXStream>(context->getArchiveObject(this, kTemporaryCopyName)) : m_temporaryCopy.get();
    if (copy)
        return copy;

    // The archive may have been deciphered on its way here, and may be going into an encrypted message again.
    copy = SealedStream::create(vxCreateTempFileStream(m_pOptions->getTempPath()), 0);
    const VXStreamPtr archive = getArchiveStream(context);
    archive->seek(0, VX_SEEK_DIR_BEGIN);
    archive->copyTo(copy);
    copy->flush();
    if (context)
        context->setArchiveObject(this, kTemporaryCopyName, copy);
    else
        m_temporaryCopy = copy;
    return copy;
}

VXUINT64 TarExtractArchive::extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source,
                                          VXStream* target)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER, "!pItem");
    const VXStreamPtr output = prepareExtractTarget(context, item, target, extractFlagsOf(source));
    const VXUINT64 itemSize = item->getSize();
    VXUINT64 read = 0;
    VXUINT64 written = 0;
    if (source)
        source->copyTo(output, itemSize, &read, &written);
    finishExtractTarget(output);
    VX_RAISE_IF(source && read != itemSize, VX_E_TAR_TRUNCATED, "read != itemSize");
    return written;
}

VXUINT32 TarExtractArchive::extractArchive(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags)
{
    if (!hasFlag(VX_ARCHIVE_FLAG_SOLID | VX_ARCHIVE_FLAG_SEQUENTIAL))
        return ExtractArchive::extractArchive(context, callback, user, flags);

    ExtractWalk walk(context, callback, user);
    const VXStreamPtr archive = getArchiveStream(context);
    const bool loaded = hasFlag(VX_ARCHIVE_FLAG_SOLID);
    if (loaded)
        archive->seek(0, VX_SEEK_DIR_BEGIN);
    TarGlobalValues globals;
    const auto skipTo = [&](VXUINT64 offset) { return readUpTo(archive, offset); };
    // Loading has reported what it found.
    const ArchiveProgress progress(context, this);
    VXPtr<TarArchiveItem> entry;
    while ((entry = readItemAfter(archive, globals, entry.get(), skipTo, loaded ? nullptr : &progress))) {
        const auto known = m_itemsByOffset.find(entry->getStreamOffset(VX_ITEM_POSITION_DATA));
        VXArchiveItem* item = !loaded                          ? fileItem(entry, progress)
                              : known != m_itemsByOffset.end() ? known->second.get()
                                                               : nullptr;
        if (!offerEntry(walk, archive, *entry, item))
            break;
    }
    // Loading has done this already.
    if (!loaded)
        verifyContainer(archive, m_inMessage, progress);
    return walk.extractedCount();
}

/// Offers `item`, if there is one, with the data of `entry`, and goes on to the next header. False to end the walk.
bool TarExtractArchive::offerEntry(ExtractWalk& walk, VXStream* archive, const TarArchiveItem& entry,
                                   VXArchiveItem* item)
{
    bool truncationReported = false;
    const auto open = [&] { VX_RAISE_IF(!entry.hasWholeData(), VX_E_ZIP_UNSUPPORTED_METHOD); };
    const auto copy = [&](VXStream* target) {
        vxStreamCopyTo(archive, target, entry.getSize());
        truncationReported = !readUpTo(archive, endOf(entry));
        VX_RAISE_IF(truncationReported, VX_E_TAR_TRUNCATED);
    };
    if ((item && !walk.offer(item, copy, open)) || truncationReported)
        return false;
    VX_RAISE_IF(!readUpTo(archive, endOf(entry)), VX_E_TAR_TRUNCATED);
    return true;
}
