#pragma once

#include "engine/ArchiveFiles.h"
#include "engine/ArchiveProgress.h"

#include <Arcavel/VXFileWipe.h>
#include <Arcavel/VXString.h>

#include <unordered_set>
#include <vector>

class DelayArchiveItem;
class VXArchiveFolder;

/// The files and folders that were moved into an archive, and are to go now that it is saved.
class MovedSources {
public:
    /// Of the files that are marked for it, only those in `stored` are taken: their data are known to be in the
    /// archive.
    MovedSources(VXArchiveContext* context, VXArchiveRootFolder* archive,
                 const std::unordered_set<const DelayArchiveItem*>& stored);

    /// Makes sure that `archiveFiles` are on disk, and only then removes the sources, never those files themselves.
    /// A source that cannot be removed is reported, and raises nothing.
    void remove(const std::vector<VXString>& archiveFiles, VX_FILE_WIPE wipe);

private:
    void collect(VXArchiveFolder* folder, const std::unordered_set<const DelayArchiveItem*>& stored);
    VXUINT32 removeSource(DelayArchiveItem& item, VXCSTR path, VX_FILE_WIPE wipe) const;

    VXArchiveContext* m_context;
    VXArchiveRootFolder* m_archive;
    std::vector<DelayArchiveItem*> m_items; ///< Each folder after its contents.
};
