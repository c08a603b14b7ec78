// ZipCreateArchive: filing items, writing new ones, and taking back those that fail.

#include "core/ScopeExit.h"
#include "model/ArchiveFolderItem.h"
#include "zip/security/ZipItemSigner.h"
#include "zip/write/ZipCreateArchive.h"
#include "zip/write/ZipEntryCopier.h"
#include "zip/write/ZipEntryEncoder.h"
#include "zip/write/ZipInPlaceSink.h"
#include "zip/write/ZipStagedSink.h"
#include "zip/write/ZipStreamedSink.h"

#include <Arcavel/VXCompressProfile.h>

#include <optional>

namespace {

/// What a caller of `getStat` sees of the entry, whose dates the extra field may give more exactly than the header.
VXStat reportedStat(const ZipArchiveItem& entry)
{
    VXStat stat;
    entry.getStat(stat, 0, nullptr);
    return stat;
}

/// Whether `stat` tells nothing but a name that `reported` does not tell as well.
bool tellsOnlyName(const VXStat& stat, const VXStat& reported)
{
    // The name is left out because `insertItem` sets it separately when this function returns
    // true.
    const VXUINT16 fields = stat.getUsageMask() & ~VX_STAT_NAME;
    // A field that `stat` does not hold passes without a comparison. For a stat with a name and a
    // size, only the two sizes are compared.
    const auto same = [&](VXUINT16 field, auto value) { return !(fields & field) || value(stat) == value(reported); };
    // This comes first: a field that `reported` lacks is something new, and there is no value
    // there to compare it with.
    return (fields & ~reported.getUsageMask()) == 0 &&
           same(VX_STAT_ATTRIBUTES, [](const VXStat& of) { return of.getAttributes(); }) &&
           same(VX_STAT_SIZE, [](const VXStat& of) { return of.getSize(); }) &&
           same(VX_STAT_COMMENT, [](const VXStat& of) { return of.getComment(); }) &&
           same(VX_STAT_ACCESS_DATE, [](const VXStat& of) { return of.getAccessDate(); }) &&
           same(VX_STAT_MODIFY_DATE, [](const VXStat& of) { return of.getModifyDate(); }) &&
           same(VX_STAT_CREATE_DATE, [](const VXStat& of) { return of.getCreateDate(); }) &&
           same(VX_STAT_GROUP_ID, [](const VXStat& of) { return of.getGroupID(); }) &&
           same(VX_STAT_USER_ID, [](const VXStat& of) { return of.getUserID(); }) &&
           same(VX_STAT_DEVICE, [](const VXStat& of) { return std::pair(of.getMajorDevice(), of.getMinorDevice()); }) &&
           same(VX_STAT_LINK_COUNT, [](const VXStat& of) { return of.getLinkCount(); }) &&
           same(VX_STAT_LINK_NAME, [](const VXStat& of) { return of.getLinkName(); });
}

/// Up to this size, copying an entry through memory costs less than going back to its header.
constexpr VXUINT64 kSmallEntrySize = 256 * 1024;

// With a null `stat` the answer comes from `source`, so at least one of the two has to be given.
bool isVirtualFolder(const VXStat* stat, const ZipArchiveItem* source, const VXItemOptions& options)
{
    if (stat ? !stat->isFolder() : !source->hasFlag(VX_ITEM_FLAG_FOLDER))
        return false;
    // The mask has to match exactly. One more field, such as a date, makes this false, and the
    // folder is then virtual only if the options do not ask for folders to be stored.
    const bool hasOnlyName = stat && stat->getUsageMask() == (VX_STAT_NAME | VX_STAT_ATTRIBUTES);
    return hasOnlyName || !(options.getOptionFlags() & VX_ITEM_OPTION_STORE_FOLDERS);
}

} // namespace

VXCompressMethod ZipCreateArchive::getCompressMethod(const VXStat& stat, const VXItemOptions& options)
{
    // A profile, where there is one, decides from the item's stat and goes before the options'
    // fixed method.
    const VXPtr<VXCompressProfile> profile = options.getCompressProfile();
    return profile ? profile->getCompressMethod(stat) : options.getCompressMethod();
}

std::unique_ptr<ZipEntrySink> ZipCreateArchive::createSink(ZipCreateItemData& data)
{
    using enum ZipStagedSink::Manner;
    const ZipArchiveItem& item = *data.item;
    // Only new entries are streamed. A copy in a streamed archive goes on to the tests below.
    if (hasFlag(VX_ARCHIVE_FLAG_STREAMED) && !data.sourceItem)
        return std::make_unique<ZipStreamedSink>(data);
    // Without a way to go back to the header, the entry is staged first, whatever its size.
    if (!output().isRewritable())
        return std::make_unique<ZipStagedSink>(data, output().scratch(), copied);

    // A wide header says that the size is not to be relied on.
    const bool isSmall = !data.wideHeader && item.getSize() <= kSmallEntrySize;
    const bool mustBeReadBack = item.getEncryptMethod(nullptr, nullptr) == VX_ENCRYPT_METHOD_TRADITIONAL;
    // An entry of exactly 262144 bytes is still staged, and one byte more goes in place. An entry
    // that must be read back is staged at any size if the output cannot be read.
    if (isSmall || (mustBeReadBack && !output().isReadable()))
        return std::make_unique<ZipStagedSink>(data, output().scratch(), asInPlace);
    return std::make_unique<ZipInPlaceSink>(data);
}

// The tree

ZipCreateItemDataPtr ZipCreateArchive::newItemData(VXArchiveContext* context, VXItemOptions* options)
{
    requireOutput();
    return std::make_unique<ZipCreateItemData>(this, context, optionsOrDefault(options));
}

// Files the entry in the tree and counts it, but writes nothing. `addItemEx` and `addItemBeginEx`
// call it outside their `try`, so an entry refused here never reaches `failItem`, which would take
// back what was not filed.
void ZipCreateArchive::insertItem(ZipCreateItemData& data, const VXStat* stat, VXArchiveFolder* folder, VXUINT32 state)
{
    const ZipArchiveItem* source = data.sourceItem;
    // A virtual folder gets a place in the tree but no entry: `data.item` stays empty and nothing
    // is counted. `saveItem` takes the empty item as its sign to stop.
    if (isVirtualFolder(stat, source, *data.options)) {
        const VXCriticalSection guard(m_lock);
        data.filed = insertVirtualFolder(folder, stat ? stat->getName().c_str() : source->getName());
        return;
    }

    const ZipArchiveItemPtr item = source ? ZipArchiveItem::create(*source) : ZipArchiveItem::create();
    // The state comes from the caller alone, so a copy does not inherit its source's state, and
    // the deleted flag is never taken over.
    item->setFlags(state & VX_ITEM_FLAG_STATE_MASK & ~VX_ITEM_FLAG_DELETED, VX_ITEM_FLAG_STATE_MASK);
    // A copy given what its source tells anyway keeps its records and stored DOS words, which the stat would rebuild.
    const std::optional<VXStat> reported = source && stat ? std::optional(reportedStat(*source)) : std::nullopt;
    if (reported && tellsOnlyName(*stat, *reported)) {
        item->setName(stat->getName());
    } else if (stat) {
        const bool dosOnly = !source && !(m_pOptions->getExtraData() & VX_EXTRA_DATA_ATTRIBUTES);
        // Taken before `setStat` can replace it, and put back below if the caller's date is just
        // the one that the source reports.
        const VXDate asStored = item->BaseArchiveItem::getDate(VX_DATE_MODIFY);
        item->setStat(*stat, dosOnly ? VX_ITEM_STAT_DOS_ONLY : 0);
        if (reported && stat->has(VX_STAT_MODIFY_DATE) && stat->getModifyDate() == reported->getModifyDate())
            item->setDate(asStored, VX_DATE_MODIFY);
    }
    // A copy's size, method and encryption describe its data, and change only when those do.
    if (source)
        item->setSize(source->getSize());
    else
        item->setOptions(data.options);
    item->resetFlags();

    // Taken only now, so that building the item does not hold up other threads. From here the
    // check, the filing and the count are one step.
    const VXCriticalSection guard(m_lock);
    // While an entry is open for the caller's data, nothing else may be filed. The check stands
    // before `addItem`, so the tree is unchanged when it raises.
    VX_RAISE_IF(m_dynamicItem, VX_E_INVALID_SEQUENCE);
    data.filed = levelOf(folder)->addItem(item, m_folderFlags);
    if (!data.filed)
        vxRaise(VX_E_ARCHIVE_DUPLICATE_ITEM);
    // Set only after the filing has succeeded, since a set item tells the other methods that there
    // is an entry to write or take back.
    data.item = item;
    countEntry(*item);
}

// Unlike `insertItem`, this expects `data.item` to exist already, and hangs it on `parent` instead
// of a folder. Setting `data.parent` is what makes `rollbackItem` look for it there.
void ZipCreateArchive::insertAltStream(ZipCreateItemData& data, ZipArchiveItem& parent, VX_ALT_STREAM_TYPE kind,
                                       VXUINT32 state)
{
    ZipArchiveItem& item = *data.item;
    item.setFlags(state, VX_ITEM_FLAG_STATE_MASK);
    item.setGeneralFlags(item.getGeneralFlags() | ZIP_FLAG_ALT_STREAM);

    const VXCriticalSection guard(m_lock);
    VX_RAISE_IF(m_dynamicItem, VX_E_INVALID_SEQUENCE);
    parent.addAltStream(&item, kind);
    data.filed = &item;
    data.parent = &parent;
    countEntry(item);
}

// Both callers hold `m_lock`, which keeps the count and the number given to the entry in step.
void ZipCreateArchive::countEntry(ZipArchiveItem& entry)
{
    ++m_itemCount;
    // A masked local header shows this number in place of the name.
    if (m_encryptor->getCentralMethod())
        entry.setStreamPosition(m_itemCount, 0, VX_ITEM_POSITION_DIRECTORY);
}

// Undoes `insertItem` or `insertAltStream`, so it may run only once for an entry and only when
// `data.item` is set.
void ZipCreateArchive::rollbackItem(ZipCreateItemData& data)
{
    // The attempt goes first, while the item that it works on is still in the tree.
    data.dropAttempt();

    const VXCriticalSection guard(m_lock);
    // Each way of filing has its own way back: a stream leaves its parent, a folder's node gives
    // up only its real item, and anything else leaves its level of the tree.
    if (data.parent)
        data.parent->removeAltStream(data.item);
    else if (auto* node = vx_qi<ArchiveFolderItem>(data.filed))
        node->removeRealItem();
    else
        levelOf(data.item->getParentFolder())->removeItem(data.item);
    --m_itemCount;
}

/// Cleans up after the exception being handled, and passes it on.
void ZipCreateArchive::failItem(ZipCreateItemData& data)
{
    const VXUINT32 status = vxCurrentExceptionStatus();
    VXUINT32 cause = status;
    // Armed before anything below can throw, so a failure during the cleanup also aborts the
    // archive. `cause` is captured by reference, and the value that it has on leaving is the one
    // passed on.
    ScopeExit abortArchive([&] {
        data.encoder.reset();
        data.sink.reset();
        abortFor(data.context, cause);
    });
    if (data.encoder)
        data.encoder->fail(status);
    if (data.reported)
        data.progress().end(data.item, VX_PROGRESS_ADD_ITEM, nullptr, status);

    // After these the archive cannot go on, so the guard stays armed and aborts it. Other failures
    // cost only this entry.
    if (vxIsCriticalCreateError(status) || status == VX_E_UNKNOWN_EXCEPTION || getOutputError() != VX_S_OK)
        throw;
    // Where all entries are to be signed, a copy that fails is not just left out: the whole
    // archive is aborted, and the caller gets this status in place of the first one.
    if (data.sourceItem && (m_pOptions->getAuthMethod() & VX_AUTH_SIGN_ALL)) {
        cause = VX_E_ZIP_MISSING_SIGNATURES;
        vxRaise(cause);
    }
    rollbackItem(data);
    // Dismissed only after the rollback, so that the archive is still aborted if the rollback
    // itself throws.
    abortArchive.dismiss();
    throw;
}

// Items whose data the writer reads

VXArchiveItem* ZipCreateArchive::addItemEx(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder, VXCSTR,
                                           VXStream* source, VXItemOptions* options, VXUINT32 state)
{
    ZipCreateItemDataPtr data = newItemData(context, options);
    // Chosen before the entry is filed, so a profile that throws leaves the tree untouched.
    // Without a source the empty method does no harm, because `prepareNewItem` then never reaches
    // the encoder.
    const VXCompressMethod method = source ? getCompressMethod(stat, *data->options) : VXCompressMethod();
    insertItem(*data, &stat, folder, state);
    return saveItem(std::move(data), source, method);
}

VXArchiveFolderItem* ZipCreateArchive::addFolder(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                                 VXItemOptions* options)
{
    // This changes the caller's own stat. It has to come first, as `isVirtualFolder` relies on it.
    stat.setFolder(true);
    return vx_qi<VXArchiveFolderItem>(addItemEx(context, stat, folder, nullptr, nullptr, options, VX_ITEM_FLAG_NEW));
}

/// Writes any item that has been filed. `source` and `method` are for a new one.
VXArchiveItem* ZipCreateArchive::saveItem(ZipCreateItemDataPtr data, VXStream* source, const VXCompressMethod& method)
{
    // Kept aside because `handOver` takes `data` away before the return.
    VXArchiveItem* const filed = data->filed;
    if (!data->item)
        return filed;
    // `failItem` leaves by an exception on every path, so `handOver` is reached only by an entry
    // that went through.
    try {
        reportBegin(*data);
        if (!data->sourceItem)
            prepareNewItem(*data, source, method);
        // In the threaded writer this does nothing: the output thread writes the entry after
        // `handOver`. The success reported below then means that the entry is ready, not that it
        // is in the output.
        writeNow(*data);
        if (data->sourceItem && !data->parent)
            m_encryptor->reportCopy(data->context, *data->sourceItem, *data->item);
        if (data->reported)
            data->progress().end(data->item, VX_PROGRESS_ADD_ITEM, nullptr, VX_S_OK);
    } catch (...) {
        failItem(*data);
    }
    handOver(std::move(data));
    return filed;
}

void ZipCreateArchive::reportBegin(const ZipCreateItemData& data) const
{
    if (!data.reported)
        return;
    const VXUINT32 answer = data.progress().begin(data.item, VX_PROGRESS_ADD_ITEM, nullptr, data.item->getSize());
    // The streams of a copied entry are part of it, and cannot be refused on their own.
    if (!data.sourceItem || !data.parent)
        vxCheckAbort(answer);
}

void ZipCreateArchive::prepareNewItem(ZipCreateItemData& data, VXStream* source, const VXCompressMethod& method)
{
    // A folder takes this path even when a source is given, and the source is not read.
    if (!source || data.item->hasFlag(VX_ITEM_FLAG_FOLDER))
        return prepareEmptyItem(data);
    data.writeOnce = hasFlag(VX_ARCHIVE_FLAG_STREAMED);
    ZipEntryEncoder::encode(data, *source, method);
}

// Overrides the method and encryption that `insertItem` took from the options, since there are no
// data to apply them to.
void ZipCreateArchive::prepareEmptyItem(ZipCreateItemData& data)
{
    ZipArchiveItem& item = *data.item;
    item.setEncryptMethod(VX_ENCRYPT_METHOD_NONE, 0, 0);
    item.setCompressMethod(VXCompressMethod(VX_COMPRESS_METHOD_STORE));
    item.setSize(0);
    item.setVersion(ZIP_VERSION_DEFAULT);
    data.progress().result(&item, VX_PROGRESS_STORE, nullptr, VX_S_OK);
    // An empty file still gets a hash, taken over no data. A folder gets none.
    if (item.hasFlag(VX_ITEM_FLAG_FOLDER))
        return;
    ZipItemSigner signer;
    signer.setupHash(*this, nullptr, *data.options);
    signer.saveHash(data.context, *this, *m_signatures, item);
}

// A copy brings its own data, a new entry with data has them in its sink, and one without data
// needs no more than `beginEntry`.
void ZipCreateArchive::writeNow(ZipCreateItemData& data)
{
    if (data.sourceItem)
        ZipEntryCopier(data).write();
    else if (data.sink)
        data.sink->commit();
    else
        output().beginEntry(data);
}

// Items whose data the caller writes

VXArchiveItem* ZipCreateArchive::addItemBeginEx(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                                VXStreamPtr& stream, VXItemOptions* options, VXUINT32 state)
{
    ZipCreateItemDataPtr data = newItemData(context, options);
    // Commits an entry that is still open. Otherwise `insertItem` would refuse the new one as out
    // of sequence.
    addItemEnd(context, true);
    // Emptied early, so the caller holds no stream of the previous entry if a later step throws or
    // the new item is a folder.
    stream.release();
    const VXCompressMethod method = getCompressMethod(stat, *data->options);
    insertItem(*data, &stat, folder, state);
    if (data->filed->hasFlag(VX_ITEM_FLAG_FOLDER))
        return saveItem(std::move(data), nullptr, method);

    try {
        reportBegin(*data);
        stream = openDynamicItem(*data, method);
    } catch (...) {
        failItem(*data);
    }
    // Stored only once the stream is open. After a failure `m_dynamicItem` stays empty and does
    // not block further entries.
    m_dynamicItem = std::move(data);
    return m_dynamicItem->filed;
}

VXStream* ZipCreateArchive::openDynamicItem(ZipCreateItemData& data, const VXCompressMethod& method)
{
    data.writeOnce = true;
    data.setEncryptMethod();
    data.item->setCompressMethod(method);
    // There is no second attempt, so a header that will be rewritten has to expect the worst.
    if (output().isRewritable()) {
        // The true sizes are unknown until the caller has finished. This has to precede
        // `createSink`, which reads the size and must not take the entry for a small one.
        data.item->setSize(ZIP_OVERFLOW32);
        data.item->setCompressSize(ZIP_OVERFLOW32);
    }
    data.sink = createSink(data);
    data.encoder = std::make_unique<ZipEntryEncoder>(data, method);
    return data.encoder->openInput();
}

void ZipCreateArchive::addItemEnd(VXArchiveContext* context, VXBOOL commit)
{
    // Moved out at once, so the entry counts as closed even if finishing it fails, and a second
    // call finds nothing to do.
    const ZipCreateItemDataPtr data = std::move(m_dynamicItem);
    if (!data)
        return;
    const ArchiveProgress progress(context, this);
    try {
        if (commit) {
            // The encoder has to finish before the commit, because until then the sink may lack
            // the last of the data.
            data->encoder->finish();
            data->sink->commit();
        } else {
            data->encoder->fail(VX_E_CANCEL);
            data->dropAttempt();
        }
        progress.end(data->item, VX_PROGRESS_ADD_ITEM, nullptr, commit ? VX_S_OK : VX_E_CANCEL);
    } catch (...) {
        failItem(*data);
    }
    // Stands outside the `try`, since `failItem` may roll back too and the entry must not be taken
    // out twice.
    if (!commit)
        rollbackItem(*data);
}
