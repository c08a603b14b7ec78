#pragma once

#include <Arcavel/VXFileSearch.h>
#include <Arcavel/VXFileSystem.h>
#include <Arcavel/VXItemOptions.h>
#include <Arcavel/VXStat.h>

#include <functional>
#include <optional>
#include <vector>

/// A file, folder or link that is to be added. `stat` bears the name to store.
struct DiskFile {
    VXString path;
    VXStat stat;
};

/// Finds and names the files that one call adds to an archive, as its item options and `VX_ADD_*` flags ask.
/// Writers and the editable archive differ only in what they then do with them. It holds none of its arguments.
class DiskFiles {
public:
    DiskFiles(VXArchiveContext* context, VXArchiveRootFolder* archive, const VXItemOptions& options, VXUINT32 flags);

    /// The file that `fileName` means, a backslash making the next character literal. It still has its own name.
    std::optional<DiskFile> examine(VXCSTR fileName) const;
    /// Gives a file from `examine` its name in the archive, `itemName` if that is not null, and lets the filter
    /// listener have its say. False when the listener, or the name patterns of `filter`, refuse it.
    bool admit(DiskFile& file, VXCSTR itemName, const VXItemFilter* filter) const;

    /// Visits the entries of a folder. When it is called again from `visit` for a folder that it is already in, which a
    /// link can lead to, it visits nothing.
    void forEachEntry(VXCSTR folder, const std::function<void(DiskFile&)>& visit);
    /// The files that a pattern finds.
    VXFileSearchPtr search(VXCSTR pattern, VXItemFilter* filter) const;

    /// Applies the options' attribute mask and additions.
    void maskAttributes(VXStat& stat) const;

private:
    bool followsLinks() const { return (m_options.getOptionFlags() & VX_ITEM_OPTION_FOLLOW_SYMLINKS) != 0; }
    bool isFlat() const;
    VXString storedName(const VXString& ownName, const VXString& fullPath) const;
    std::vector<DiskFile> list(VXCSTR folder) const;
    void reportUnreadFolder(VXCSTR folder, VXUINT32 status) const;

    VXArchiveContext* m_context;
    VXArchiveRootFolder* m_archive;
    const VXItemOptions& m_options;
    VXUINT32 m_flags;
    std::vector<VXFileIdentity> m_openFolders;
};
