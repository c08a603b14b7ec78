/*
 * Holds the steps that readers of unwritable formats share: loading the directory once, filing its
 * entries in the tree, and handing out data. `loadDirectory` brackets the format's `readDirectory`
 * with progress events, and that in turn files or refuses entries, which advances `m_entryCount`.
 * `extractArchive` loads a directory that is not there yet and then leaves the work to
 * `extractAll`.
 */
#include "formats/readonly/ReadOnlyArchive.h"

#include "engine/ArchiveProgress.h"
#include "engine/FileItem.h"
#include "streams/ExtractArchiveItemStream.h"

VXBOOL ReadOnlyArchive::loadDirectory(VXArchiveContext* context)
{
    const ArchiveProgress progress(context, this);
    try {
        vxCheckAbort(progress.begin(nullptr, VX_PROGRESS_DIR_LOAD, nullptr, 0));
        m_loaded = readDirectory(context);
    } catch (...) {
        // Listeners get an end event with the failure's status even when reading raises or is
        // aborted at the start. `m_loaded` is not set then.
        progress.end(nullptr, VX_PROGRESS_DIR_LOAD, nullptr, vxCurrentExceptionStatus());
        throw;
    }
    progress.end(nullptr, VX_PROGRESS_DIR_LOAD, nullptr, m_loaded ? VX_S_OK : VX_E_ARCHIVE_INVALID_FORMAT);
    return m_loaded;
}

VXStreamPtr ReadOnlyArchive::extractStream(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags)
{
    // No item stands for the archive itself, which can only be had raw.
    if (!item) {
        VX_RAISE_IF(flags != VX_EXTRACT_STREAM_RAW, VX_E_INVALID_PARAMETER);
        return getArchiveStream(context);
    }
    // A folder has no data: the caller gets a null stream, not an error.
    if (item->hasFlag(VX_ITEM_FLAG_FOLDER))
        return {};
    return ExtractArchiveItemStream::create(openData(context, item, flags), item, flags, nullptr, nullptr, nullptr);
}

VXUINT32 ReadOnlyArchive::extractArchive(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags)
{
    VX_RAISE_IF(!callback, VX_E_INVALID_PARAMETER, "!pfnExtract");
    // The directory is read only if that has not succeeded before, so its entries are not filed
    // twice.
    VX_RAISE_IF(!m_loaded && !loadDirectory(context), VX_E_ARCHIVE_INVALID_FORMAT);
    return extractAll(context, callback, user, flags);
}

VXUINT32 ReadOnlyArchive::extractAll(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags)
{
    return ExtractArchive::extractArchive(context, callback, user, flags);
}

VXArchiveItem* ReadOnlyArchive::fileItem(VXArchiveContext* context, VXArchiveItemUpdate* item, VXUINT32 insertFlags)
{
    const ArchiveProgress progress(context, this);
    // Copied before filing, because filing may rename the item and `counted` compares the result
    // with the name it came with.
    const VXString name = item && item->getName() ? item->getName() : L"";
    return counted(progress, vxFileItem(*m_pRootFolder, item, insertFlags, progress), name);
}

VXArchiveItem* ReadOnlyArchive::fileItemInPlace(VXArchiveContext* context, VXArchiveItemUpdate* item,
                                                VXUINT32 insertFlags, VXPtr<VXArchiveItem>& displaced)
{
    const ArchiveProgress progress(context, this);
    const VXString name = item && item->getName() ? item->getName() : L"";
    return counted(progress, vxFileItemInPlace(*m_pRootFolder, item, insertFlags, progress, &displaced), name);
}

VXArchiveItem* ReadOnlyArchive::counted(const ArchiveProgress& progress, std::optional<VXArchiveItem*> filed,
                                        VXCSTR name)
{
    // An empty optional means that the item was refused. It is neither counted nor reported here,
    // unlike one passed to `refuseDamagedItem`.
    if (!filed)
        return nullptr;
    vxReportRenamedItem(progress, *filed, name);
    vxCheckAbort(progress.step(*filed, VX_PROGRESS_DIR_LOAD, nullptr, ++m_entryCount, 0));
    return *filed;
}

void ReadOnlyArchive::refuseDamagedItem(VXArchiveContext* context, VXArchiveItem* item)
{
    reportDamagedItem(context, item);
    ++m_entryCount;
}

void ReadOnlyArchive::reportDamagedItem(VXArchiveContext* context, VXArchiveItem* item)
{
    // Filing would have dropped a leading slash, which a folder's extended header may bring.
    std::wstring_view name = vxView(item->getName());
    // For a name of nothing but slashes the search finds no position; the minimum then removes the
    // whole name instead of running past its end.
    name.remove_prefix(std::min(name.find_first_not_of(L'/'), name.size()));
    vxCheckAbort(ArchiveProgress(context, this)
                     .result(item, VX_PROGRESS_INVALID_ITEM_NAME, VXString(name).c_str(), VX_E_ZIP_CENTRAL_HEADER));
}
