/*
 * Gathers the items marked for deletion when it is constructed, and later deletes their files and
 * folders from disk. remove() first syncs the written archive files, then passes the items one by
 * one to removeSource(), whose status decides whether a failure is reported. A failure of one item
 * does not stop the others unless it is critical or the progress call asks to abort.
 */
#include "engine/edit/MovedSources.h"

#include "engine/CreateArchive.h"
#include "engine/ItemRange.h"
#include "engine/edit/DelayArchiveItem.h"
#include "engine/link/DataLinkFile.h"
#include "fs/FileSystem.h"
#include "fs/WipedNames.h"

#include <cerrno>

MovedSources::MovedSources(VXArchiveContext* context, VXArchiveRootFolder* archive,
                           const std::unordered_set<const DelayArchiveItem*>& stored)
    : m_context(context), m_archive(archive)
{
    collect(archive, stored);
}

void MovedSources::collect(VXArchiveFolder* folder, const std::unordered_set<const DelayArchiveItem*>& stored)
{
    for (VXArchiveItem* child : ItemRange::children(folder, VX_ITEM_FILES_AND_FOLDERS)) {
        auto* contents = vx_qi<VXArchiveFolder>(child);
        // Unmarked folders are searched too, as they may hold marked files. Contents come first:
        // for a folder a with a file b, the list is b, then a.
        if (contents)
            collect(contents, stored);
        // A folder goes only when it is empty, so it cannot take anything with it.
        auto* item = vx_qi<DelayArchiveItem>(child);
        // Folders need not be in `stored`, only files. The test for DataLinkFile is what lets the
        // later loops use that cast without checking it.
        if (item && item->hasFlag(VX_ITEM_FLAG_DELETE_SOURCE) && !item->hasFlag(VX_ITEM_FLAG_DELETED) &&
            vx_qi<DataLinkFile>(item) && (contents || stored.contains(item)))
            m_items.push_back(item);
    }
}

void MovedSources::remove(const CreateArchive& writer, VX_FILE_WIPE wipe)
{
    if (m_items.empty())
        return;
    ArchiveFiles spared;
    for (const VXString& file : writer.getWrittenFiles()) {
        vxSyncFile(file);
        // The folder is synced as well, since the file's data are of no use after a crash if its
        // directory entry is lost.
        vxSyncFolderOf(file);
        spared.add(file);
    }

    const ArchiveProgress progress(m_context, m_archive);
    // Another run has put its own archive there: what it holds is not ours to vouch for.
    const bool archiveInPlace = writer.hasWrittenFilesInPlace();
    // Stays empty for a plain delete; removeSource() takes its presence as the sign to wipe.
    std::optional<WipedNames> names;
    if (wipe != VX_FILE_WIPE_NONE)
        names.emplace(sourcePaths());
    VXUINT32 result = VX_S_OK;
    try {
        vxCheckAbort(progress.begin(nullptr, VX_PROGRESS_DELETE_SOURCE, nullptr, m_items.size()));
        VXUINT64 done = 0;
        for (DelayArchiveItem* item : m_items) {
            const VXString path = vx_qi<DataLinkFile>(item)->getFileName();
            progress.step(item, VX_PROGRESS_DELETE_SOURCE, path, ++done, m_items.size());
            VXUINT32 status = VX_S_OK;
            // A source that is itself one of the written files is skipped with its status still
            // OK, so it is not reported as a failure.
            if (!spared.containsEntry(path))
                status = archiveInPlace ? removeSource(writer, *item, path, wipe, names) : VX_E_FILE_SHARE_VIOLATION;
            else if (names)
                names->passOver(path);
            if (status != VX_S_OK)
                vxCheckAbort(progress.result(item, VX_PROGRESS_DELETE_SOURCE_FILE, path, status));
        }
    } catch (const VXException& failure) {
        // Kept until the end notification has gone out, then raised again below.
        result = failure.getStatus();
    }
    progress.end(nullptr, VX_PROGRESS_DELETE_SOURCE, nullptr, result);
    vxCheckAbort(result);
}

std::vector<VXString> MovedSources::sourcePaths() const
{
    std::vector<VXString> paths;
    for (DelayArchiveItem* item : m_items) {
        if (!item->hasFlag(VX_ITEM_FLAG_FOLDER))
            paths.push_back(vx_qi<DataLinkFile>(item)->getFileName());
    }
    return paths;
}

VXUINT32 MovedSources::removeSource(const CreateArchive& writer, DelayArchiveItem& item, VXCSTR path, VX_FILE_WIPE wipe,
                                    std::optional<WipedNames>& names) const
{
    try {
        if (item.hasFlag(VX_ITEM_FLAG_FOLDER))
            return g_pFileSystem->deleteFolder(path, false) ? VX_S_OK : VX_E_FAIL;
        // What was written to the file after it was read is in the archive only if nothing was.
        const std::optional<FileVersion> read = writer.getSourceVersion(path);
        // A path for which the writer has no version is not compared and goes on to deletion.
        if (read && read != versionOfFile(path)) {
            if (names)
                names->passOver(path);
            return VX_E_ARCHIVE_SOURCE_CHANGED;
        }
        if (names)
            return vxFileWipe(m_context, m_archive, &item, path, names->strengthFor(path, wipe)) ? VX_S_OK : VX_E_FAIL;
        if (g_pFileSystem->deleteFile(path))
            return VX_S_OK;
        // errno is read straight after the failed delete, before another call can change it. If it
        // maps to VX_S_OK, VX_E_FAIL stands in, so that a failed delete never counts as done.
        const VXUINT32 status = FileSystem::lookupError(errno);
        return status != VX_S_OK ? status : VX_E_FAIL;
    } catch (const VXException& failure) {
        // Critical failures leave the loop in remove(); others become the status of this item
        // alone.
        if (vxIsCriticalCreateError(failure.getStatus()))
            throw;
        return failure.getStatus();
    }
}
