/*
 * Implements the parts of reading an archive that do not depend on its format: setup, copying
 * items out, walking the tree and sharing the source between contexts. Data start at the format's
 * `extractStream` and are copied to the caller's target, in verify mode through the streams that
 * `prepareExtractTarget` puts before it and `finishExtractTarget` closes. `lock` and `unlock`
 * decide which stream `getArchiveStream` gives a context: a clone of its own or the shared source.
 * The hold counts are guarded by `m_lock`, but the source and the tree are used here without it.
 */
#include "engine/ExtractArchive.h"

#include "engine/ExtractWalk.h"
#include "engine/ItemProgress.h"
#include "streams/EOLTranslationStream.h"
#include "streams/ExtractArchiveItemStream.h"
#include "streams/ItemIdStream.h"
#include "streams/SubStream.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXSHLink.h>

void ExtractArchive::initialize(VXSession* session, VXArchiveOptions* options, VXItemOptions* itemOptions,
                                VXStream* stream, ArchiveRootFolder* rootFolder)
{
    VX_RAISE_IF(!session, VX_E_INVALID_PARAMETER, "pSession == __null");
    VX_RAISE_IF(stream && !rootFolder, VX_E_INVALID_PARAMETER, "pRootFolder == __null");

    const VX_ARCHIVE_TYPE type = getArchiveType();
    m_pSession = session;
    m_pOptions = options ? VXPtr(options) : vxCreateArchiveOptions(type);
    m_pItemOptions = itemOptions ? VXPtr(itemOptions) : vxCreateItemOptions(type);
    // Without a stream, a `rootFolder` that was passed is ignored and a new tree is made.
    m_pRootFolder = stream ? VXPtr(rootFolder) : ArchiveRootFolder::create();
    if (stream)
        setSourceStream(stream);
    m_pRootFolder->assign(this);
    // The bit is only ever added here, so a sequential option holds even for a source that can
    // seek.
    if (m_pOptions->getFlags() & VX_ARCHIVE_OPTION_SEQUENTIAL)
        m_flags |= VX_ARCHIVE_FLAG_SEQUENTIAL;
}

VXBOOL ExtractArchive::initializeStream(VXStream* stream)
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER, "pStream == __null");
    setSourceStream(stream);
    // One of the two abilities is enough: a stream that can rewind but not seek leaves the flag
    // alone.
    if (!(getSourceStat(nullptr) & (VX_STREAM_REWIND | VX_STREAM_SEEK)))
        m_flags |= VX_ARCHIVE_FLAG_SEQUENTIAL;
    return true;
}

void ExtractArchive::closeStream()
{
    closeSourceStream();
}

void ExtractArchive::clearContext(VXArchiveContext*) {}

void* ExtractArchive::getInterface(VXUINT32 id)
{
    // Items climb their folders by these ids until they reach the archive, so its source must not answer them.
    if (id == VXArchiveFolderItem::kInterfaceId || id == VXArchiveItem::kInterfaceId)
        return nullptr;
    if (void* own = VXInterface::getInterface(id))
        return own;
    const VXStreamPtr source = getSourceStream();
    return source ? source->getInterface(id) : nullptr;
}

VXUINT32 ExtractArchive::getArchiveFlags() const
{
    // The root folder is tested because there is none before `initialize` has run.
    const bool hasStub = m_pRootFolder && m_pRootFolder->getSfxSize() != 0;
    return hasStub ? m_flags | VX_ARCHIVE_FLAG_SFX : m_flags & ~VX_ARCHIVE_FLAG_SFX;
}

VXUINT32 ExtractArchive::getStat(VXStat* stat)
{
    return getSourceStat(stat);
}

VXUINT64 ExtractArchive::extractToStream(VXArchiveContext* context, VXArchiveItem* item, VXStream* target,
                                         VXUINT32 flags)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER, "pItem == __null");
    const VXStreamPtr source = extractStream(context, item, flags);
    if (!source)
        return 0;

    ItemProgress progress = ItemProgress::forFlags(context, item, source, target, flags);
    VXUINT64 written = 0;
    if (vxWantsVerify(flags))
        written = extractVerify(context, item, source, progress.target());
    else
        source->copyTo(progress.target(), VX_COPY_ALL, nullptr, &written);
    // Reached only when the copy did not raise.
    progress.finish();
    return written;
}

VXUINT64 ExtractArchive::extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source,
                                       VXStream* target)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER, "pItem == __null");
    // The signature has no flags, so they are recovered from the source stream, which remembers
    // what `extractStream` was given.
    const VXStreamPtr output = prepareExtractTarget(context, item, target, extractFlagsOf(source));
    VXUINT64 read = 0;
    VXUINT64 written = 0;
    if (source)
        source->copyTo(output, VX_COPY_ALL, &read, &written);
    // Must come after the last byte and before the size is recorded, since a translating stream is
    // complete only once closed.
    finishExtractTarget(output);

    auto* update = vx_qi<VXArchiveItemUpdate>(item);
    // A size that is already known is kept. With no output the bytes read count instead: an item
    // of unknown size that yields 500 bytes gets size 500.
    if (update && !(item->getUsageMask() & VX_STAT_SIZE))
        update->setSize(output ? written : read);
    return written;
}

VXUINT32 ExtractArchive::extractArchive(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags)
{
    ExtractWalk walk(context, callback, user);
    for (VXArchiveItem* item : ItemRange::tree(this)) {
        // Declared inside the loop, so that each item starts with no source and its stream is
        // released before the next item.
        VXStreamPtr source;
        const auto open = [&] {
            // A folder leaves `source` empty, which makes `copy` do nothing for it.
            if (item->hasFlag(VX_ITEM_FLAG_FOLDER))
                return;
            source = extractStream(context, item, flags);
            // Stricter than `extractToStream`, which returns 0 for an item without a stream.
            VX_RAISE_IF(!source, VX_E_NULL_POINTER);
        };
        const auto copy = [&](VXStream* target) {
            if (!source || !target)
                return;
            if (vxWantsVerify(flags))
                extractVerify(context, item, source, target);
            else
                source->copyTo(target);
        };
        if (!walk.offer(item, copy, open))
            break;
    }
    return walk.extractedCount();
}

VXStreamPtr ExtractArchive::getSfxStream()
{
    const VXUINT32 stubSize = m_pRootFolder->getSfxSize();
    if (stubSize == 0)
        return {};
    const VXStreamPtr source = getSourceStream();
    // The stub is the start of the source, so a size of 4096 means bytes 0 to 4095. This moves the
    // position of the shared source.
    source->seek(0, VX_SEEK_DIR_BEGIN, 0);
    return SubStream::create(source, stubSize);
}

VXBOOL ExtractArchive::lock(VXArchiveContext* context, VX_EXTRACT_LT kind)
{
    VX_RAISE_IF(!context, VX_E_INVALID_PARAMETER);
    const VXCriticalSection guard(m_lock);
    if (kind == VX_EXTRACT_LT_COUNTED) {
        ++m_countedHolds;
        return true;
    }
    if (kind != VX_EXTRACT_LT_STREAM)
        return false;

    // The first holder reads the source itself.
    if (m_streamHolds > 0) {
        // With one hold present, the second context gets a clone, so the two do not disturb each
        // other's position. If cloning fails, the count stays at 1 and the caller holds nothing.
        const VXStreamPtr source = getSourceStream();
        const VXStreamPtr clone = source ? source->clone() : VXStreamPtr();
        if (!clone)
            return false;
        context->setArchiveStream(this, clone);
    }
    ++m_streamHolds;
    return true;
}

VXBOOL ExtractArchive::unlock(VXArchiveContext* context, VX_EXTRACT_LT kind)
{
    VX_RAISE_IF(!context, VX_E_INVALID_PARAMETER);
    if (kind != VX_EXTRACT_LT_COUNTED && kind != VX_EXTRACT_LT_STREAM)
        return false;

    const VXCriticalSection guard(m_lock);
    // Drops the context's clone, if it has one, even when the count turns out to be zero.
    // Afterwards `getArchiveStream` gives this context the shared source.
    if (kind == VX_EXTRACT_LT_STREAM)
        context->setArchiveStream(this, nullptr);
    VXUINT32& holds = kind == VX_EXTRACT_LT_STREAM ? m_streamHolds : m_countedHolds;
    // The counts are unsigned, so an unmatched unlock must stop here or the count would wrap to
    // its maximum.
    if (holds == 0)
        return false;
    --holds;
    return true;
}

VXUINT32 ExtractArchive::queryLockCount(VX_EXTRACT_LT kind)
{
    const VXCriticalSection guard(m_lock);
    if (kind == VX_EXTRACT_LT_COUNTED)
        return m_countedHolds;
    return kind == VX_EXTRACT_LT_STREAM ? m_streamHolds : 0;
}

VXStreamPtr ExtractArchive::getArchiveStream(VXArchiveContext* context)
{
    const VXStreamPtr own = context ? context->getArchiveStream(this) : VXStreamPtr();
    return own ? own : getSourceStream();
}

void ExtractArchive::establishLink(VXUINT32 linkCount)
{
    // Without this, the decrement below would wrap and the walk would run through the whole tree.
    if (linkCount == 0)
        return;
    for (VXArchiveItem* item : ItemRange::tree(this, VX_ITEM_FILES_AND_FOLDERS | VX_ITEM_FLAG_LINK)) {
        auto* link = vx_qi<VXSHLink>(item);
        // A link whose target is not found is passed over but still counted.
        if (auto* target = vx_qi<VXArchiveItemUpdate>(link ? link->getLinkedItem(VX_LINK_ALLOW_PARENT) : nullptr))
            target->setFlags(VX_ITEM_FLAG_LINK_TARGET, 0);
        // Ends the walk early: with two links, it stops right after the second, however many items
        // follow.
        if (--linkCount == 0)
            break;
    }
}

void ExtractArchive::setComment(VXCSTR comment)
{
    m_pRootFolder->setComment(comment);
}

VXStreamPtr ExtractArchive::prepareExtractTarget(VXArchiveContext* context, VXArchiveItem* item, VXStream* target,
                                                 VXUINT32 flags)
{
    const VX_EOL lineEnds = vxEOLOfExtractFlags(flags);
    VXStreamPtr output = target;
    if (target && lineEnds != VX_EOL_NONE)
        output = EOLTranslationStream::create(target, lineEnds, VX_EXTRACT_TEXT_TEST_SIZE);
    // The translator is handed over as the output, so item hashing comes before it in the data's
    // path. This is called even for a null target, as an item may be hashed without being written.
    return vxGetItemIdStream(context, output, this, item);
}

void ExtractArchive::finishExtractTarget(VXStream* prepared)
{
    if (prepared)
        prepared->close();
}

VXUINT32 ExtractArchive::extractFlagsOf(VXStream* source)
{
    const auto* itemStream = vx_qi<ExtractArchiveItemStream>(source);
    return itemStream ? itemStream->getFlags() : 0;
}
