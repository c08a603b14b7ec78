#pragma once

#include "engine/ArchiveFiles.h"
#include "engine/ArchiveProgress.h"
#include "engine/edit/DelayArchiveItem.h"

#include <Arcavel/VXCreateArchive.h>
#include <Arcavel/VXFileWipe.h>
#include <Arcavel/VXString.h>

#include <optional>
#include <unordered_set>
#include <vector>

class CreateArchive;
class WipedNames;
class VXArchiveFolder;

/// The files and folders that were moved into an archive, and are to go now that it is saved. It holds what it needs
/// of the saved tree, so that it may outlive it: the archive goes on as the one written meanwhile.
class MovedSources {
public:
    /// Of the files that are marked for it, only those in `stored` are taken: their data are known to be in the
    /// archive.
    MovedSources(VXArchiveContext* context, VXArchiveRootFolder* archive,
                 const std::unordered_set<const DelayArchiveItem*>& stored);

    /// Makes sure that the files that `writer` wrote are on disk, and only then removes the sources, never those files
    /// themselves. Nothing is removed once another archive has taken the place of those files, nor a source that has
    /// changed since the writer opened it. A source that stays is reported, and raises nothing.
    void remove(const CreateArchive& writer, VX_FILE_WIPE wipe);

private:
    void collect(VXArchiveFolder* folder, const std::unordered_set<const DelayArchiveItem*>& stored);
    std::vector<VXString> sourcePaths() const;
    VXUINT32 removeSource(const CreateArchive& writer, DelayArchiveItem& item, VXCSTR path, VX_FILE_WIPE wipe,
                          std::optional<WipedNames>& names) const;

    VXPtr<VXArchiveContext> m_context;
    VXArchiveRootFolder* m_archive;
    std::vector<VXPtr<DelayArchiveItem>> m_items; ///< Each folder after its contents.
};

/// A removal that a save left for later, with the writer that knows what it wrote and read.
struct HeldMove {
    MovedSources sources;
    VXCreateArchivePtr writer;
    VX_FILE_WIPE wipe;
};
