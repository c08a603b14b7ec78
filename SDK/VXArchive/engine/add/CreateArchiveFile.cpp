/*
 * Adds files from disk to the wrapped writer. `DiskFiles` finds, filters and names them, and
 * `newItem` turns each one into an archive item. For a single path, `addFile` examines and admits
 * the file and then, if asked to recurse, descends through `newTree`; for a pattern, the search
 * does the recursion and every result is added to the same target folder. Each adding call bundles
 * its arguments in a `Call` that lives only as long as that call.
 */
#include "engine/add/CreateArchiveFile.h"

#include "engine/ArchiveProgress.h"
#include "engine/add/DiskFiles.h"
#include "engine/extract/ExtractArchiveFile.h"

#include <Arcavel/VXItemFilter.h>

/// The arguments of one adding call.
struct CreateArchiveFile::Call {
    // `disk` is built from `*options`, so `options` must stay declared before it: members are
    // initialised in the order of their declaration. Null options fall back to those of the
    // writer.
    Call(VXArchiveContext* context, VXCreateArchive* writer, VXItemOptions* given, VXItemFilter* filter, VXUINT32 flags)
        : context(context), options(given ? given : writer->getItemOptions()), filter(filter),
          disk(context, writer, *options, flags)
    {}

    VXArchiveContext* context;
    VXItemOptions* options;
    VXItemFilter* filter;
    DiskFiles disk;
};

VXArchiveItem* CreateArchiveFile::addFile(VXArchiveContext* context, VXCSTR fileName, VXArchiveFolder* folder,
                                          VXCSTR itemName, VXItemOptions* options, VXItemFilter* filter, VXUINT32 flags)
{
    VX_RAISE_IF(!fileName, VX_E_ARCHIVE_INVALID_NAME);
    Call call(context, m_inner, options, filter, flags);
    std::optional<DiskFile> file = call.disk.examine(fileName);
    // The order matters: the filter sees the stat with the file's own name, before `admit`
    // replaces it with the name to store. The listener is asked last, about files that passed the
    // filter.
    if (!file || (filter && !filter->isMatch(file->stat)) || !call.disk.admit(*file, itemName, filter))
        return nullptr;
    return flags & VX_ADD_RECURSE ? newTree(call, *file, folder) : newItem(call, *file, folder);
}

VXUINT32 CreateArchiveFile::addFilePattern(VXArchiveContext* context, VXCSTR pattern, VXArchiveFolder* folder,
                                           VXItemOptions* options, VXItemFilter* filter, VXUINT32 flags)
{
    Call call(context, m_inner, options, filter, flags);
    const VXFileSearchPtr search = call.disk.search(pattern, filter);
    VXUINT32 count = 0;
    for (VXUINT32 index = 0; index < search->getCount(); ++index) {
        DiskFile file;
        search->getFileName(index, file.path);
        search->getItem(index, file.stat);
        // A file that yields no item is left out of the count, and the loop goes on.
        count += newItem(call, file, folder) ? 1 : 0;
    }
    return count;
}

VXExtractArchiveFilePtr CreateArchiveFile::saveFile(VXArchiveContext* context, VXUINT32 flags)
{
    VX_RAISE_IF(flags != 0, VX_E_INVALID_PARAMETER);
    const VXExtractArchivePtr reader = save(context);
    if (!reader)
        return {};
    return vxMake<ExtractArchiveFile>(reader);
}

VXArchiveItem* CreateArchiveFile::newItem(Call& call, DiskFile& file, VXArchiveFolder* folder)
{
    call.disk.maskAttributes(file.stat);
    const bool isFolder = file.stat.isFolder();
    const ArchiveProgress progress(call.context, m_inner);
    // Reported before anything is added, so that an abort at this point leaves the archive without
    // this item. Folders count as size 0.
    vxCheckAbort(progress.begin(nullptr, VX_PROGRESS_ADD_FILE, file.path, isFolder ? 0 : file.stat.getSize()));

    VXArchiveItem* item = nullptr;
    if (isFolder)
        item = addFolder(call.context, file.stat, folder, call.options);
    else
        m_itemWriter->performAddFile(call.context, file.stat, folder, file.path, call.options, VX_ITEM_FLAG_NEW, &item);
    progress.end(nullptr, VX_PROGRESS_ADD_FILE, file.path, VX_S_OK);
    return item;
}

VXArchiveItem* CreateArchiveFile::newTree(Call& call, DiskFile& file, VXArchiveFolder* folder)
{
    // The folder itself goes in before its entries, since its item may become their parent. If it
    // yields no item, nothing below it is visited.
    VXArchiveItem* item = newItem(call, file, folder);
    if (!item || !file.stat.isFolder())
        return item;

    const bool storesPaths = call.options->getPathStorage() != VX_PATH_STORE_NONE;
    // Without stored paths the tree is flattened: the entries of every level go directly into
    // `folder`. Otherwise each level hangs below the item of its own folder.
    VXArchiveFolder* parent = storesPaths ? vx_qi<VXArchiveFolder>(item) : folder;
    call.disk.forEachEntry(file.path, [&](DiskFile& entry) {
        // A folder that the filter rejects is not entered, so its whole subtree is left out.
        if (!call.filter || call.filter->isMatch(entry.stat))
            newTree(call, entry, parent);
    });
    return item;
}
