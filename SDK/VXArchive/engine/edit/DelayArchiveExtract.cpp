// The editable archive as a reader: items of the source are read by the source, the others through their data links.

#include "engine/ExtractWalk.h"
#include "engine/ItemProgress.h"
#include "engine/edit/DelayArchive.h"
#include "engine/edit/DelayArchiveItem.h"
#include "engine/edit/TreeCopy.h"
#include "engine/extract/ExtractRequest.h"

VXStreamPtr DelayArchive::extractStream(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags)
{
    // No item is needed only for the raw stream, and that request goes to the source archive, so
    // there has to be one.
    VX_RAISE_IF(!item && (flags != VX_EXTRACT_STREAM_RAW || !m_pSourceArchive), VX_E_INVALID_PARAMETER);
    const auto* pending = vx_qi<DelayArchiveItem>(item);
    if (!pending)
        return m_pSourceArchive->extractStream(context, item, flags);
    VX_RAISE_IF(!context, VX_E_INVALID_PARAMETER);
    // A pending item without a link, such as one made by addFolder, gives a null stream.
    return pending->getDataLink() ? pending->getDataLink()->getStream(context, flags) : VXStreamPtr();
}

VXUINT64 DelayArchive::extractToStream(VXArchiveContext* context, VXArchiveItem* item, VXStream* target, VXUINT32 flags)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER, "pItem == __null");
    // Any item that is not pending belongs to the source archive, which is therefore used without
    // a further test.
    if (!vx_qi<DelayArchiveItem>(item))
        return m_pSourceArchive->extractToStream(context, item, target, flags);

    const VXStreamPtr source = extractStream(context, item, flags);
    // The data are copied to the target that the progress object supplies, not straight to the
    // caller's, and finish is called only after the whole copy has gone through.
    ItemProgress progress = ItemProgress::forFlags(context, item, source, target, flags);
    VXUINT64 written = 0;
    source->copyTo(progress.target(), VX_COPY_ALL, nullptr, &written);
    progress.finish();
    return written;
}

VXUINT64 DelayArchive::extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source, VXStream* target)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER, "pItem == __null");
    if (!vx_qi<DelayArchiveItem>(item))
        return m_pSourceArchive->extractVerify(context, item, source, target);

    VXUINT64 read = 0;
    VXUINT64 written = 0;
    if (source)
        source->copyTo(target, VX_COPY_ALL, &read, &written);
    // Without a target the data are only read, so the bytes read are the result. Without a source
    // it is 0.
    return target ? written : read;
}

VXUINT32 DelayArchive::extractArchive(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags)
{
    // The source archive offers its own items to the callback first; this walk then adds the
    // pending ones, and the result is the sum of both.
    ExtractWalk walk(context, callback, user);
    VXUINT32 fromSource = 0;
    if (m_pSourceArchive) {
        fromSource = m_pSourceArchive->extractArchive(context, callback, user, flags);
        // A sequential archive has only now shown what it holds.
        if (hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL) && itemCount(VX_ITEM_FILES_AND_FOLDERS, false) == 0)
            vxCopyTree(m_pSourceArchive, *m_pRootFolder);
    }

    for (VXArchiveItem* item : ItemRange::tree(this, VX_ITEM_FLAG_NON_FOLDER, VX_ITEM_FLAG_DELETED)) {
        // The callback may supply no target, in which case nothing is read for the item.
        const auto copy = [&](VXStream* target) {
            if (target)
                extractToStream(context, item, target, flags);
        };
        // Items of the source were offered above and are passed over here. A refusal by offer ends
        // the walk, so later pending items are not offered.
        if (vx_qi<DelayArchiveItem>(item) && !walk.offer(item, copy))
            break;
    }
    return fromSource + walk.extractedCount();
}

VXStreamPtr DelayArchive::getSfxStream()
{
    return m_pSourceArchive ? m_pSourceArchive->getSfxStream() : VXStreamPtr();
}

VXUINT32 DelayArchive::extractFile(VXArchiveContext* context, VXArchiveItem* item, VXCSTR destination,
                                   VXArchiveFolder* folder, VXItemOptions* options, VXItemFilter* filter,
                                   VXUINT32 flags)
{
    return vxExtractItem({context, this, destination, folder, options, filter, flags}, item);
}

VXUINT32 DelayArchive::extractFilePattern(VXArchiveContext* context, VXCSTR pattern, VXCSTR destination,
                                          VXArchiveFolder* folder, VXItemOptions* options, VXItemFilter* filter,
                                          VXUINT32 flags)
{
    return vxExtractPattern({context, this, destination, folder, options, filter, flags}, pattern);
}

VXUINT32 DelayArchive::extractFileSet(VXArchiveContext* context, VXArchiveItemSet* set, VXCSTR destination,
                                      VXArchiveFolder* folder, VXItemOptions* options, VXItemFilter* filter,
                                      VXUINT32 flags, VXUINT32 type, VXUINT32 excludeMask, VXUINT32 depth)
{
    return vxExtractItemSet({context, this, destination, folder, options, filter, flags},
                            {set, type, excludeMask, depth});
}

VXBOOL DelayArchive::lock(VXArchiveContext* context, VX_EXTRACT_LT kind)
{
    // The exclusive kind is the highest, so this test also keeps the index into m_holds within
    // range.
    VX_RAISE_IF(!context || kind > VX_EXTRACT_LT_EXCLUSIVE, VX_E_INVALID_PARAMETER);
    const VXCriticalSection guard(m_lock);
    // An exclusive hold shuts out every further lock, a second exclusive one included.
    if (m_holds[VX_EXTRACT_LT_EXCLUSIVE] > 0)
        return false;
    // Other kinds are counted by the source if there is one, while exclusive holds are always
    // counted here. unlock and queryLockCount have to choose in the same way, or a hold would be
    // taken in one place and looked for in the other.
    if (m_pSourceArchive && kind != VX_EXTRACT_LT_EXCLUSIVE)
        return m_pSourceArchive->lock(context, kind);
    ++m_holds[kind];
    return true;
}

VXBOOL DelayArchive::unlock(VXArchiveContext* context, VX_EXTRACT_LT kind)
{
    VX_RAISE_IF(!context || kind > VX_EXTRACT_LT_EXCLUSIVE, VX_E_INVALID_PARAMETER);
    const VXCriticalSection guard(m_lock);
    if (m_pSourceArchive && kind != VX_EXTRACT_LT_EXCLUSIVE)
        return m_pSourceArchive->unlock(context, kind);
    // An unlock without a matching lock is refused, which keeps the count from falling below zero.
    if (m_holds[kind] == 0)
        return false;
    --m_holds[kind];
    return true;
}

VXUINT32 DelayArchive::queryLockCount(VX_EXTRACT_LT kind)
{
    const VXCriticalSection guard(m_lock);
    if (m_pSourceArchive && kind != VX_EXTRACT_LT_EXCLUSIVE)
        return m_pSourceArchive->queryLockCount(kind);
    // Without a source an unknown kind counts as 0 here, whereas lock and unlock raise an error
    // for it.
    return kind <= VX_EXTRACT_LT_EXCLUSIVE ? m_holds[kind] : 0;
}
