#pragma once

#include <Arcavel/VXFileSystem.h>

#include <vector>

class VXArchiveRootFolder;

/// The files that an archive consists of, recognised under whatever name.
class ArchiveFiles {
public:
    ArchiveFiles() = default;
    /// Those that an open archive is read from: its file, or the segments known so far.
    explicit ArchiveFiles(VXArchiveRootFolder* archive);

    /// Both ignore what is not there.
    void add(VXCSTR name);
    void addFileOf(VXObject* stream);

    bool contains(VXFileIdentity file) const;
    /// Whether `name` leads to one of them.
    bool containsTarget(VXCSTR name) const;
    /// Whether the entry `name` is one of them itself, and not just a symbolic link to one.
    bool containsEntry(VXCSTR name) const;

private:
    std::vector<VXFileIdentity> m_files;
};

/// Waits until the file `name` has reached the disk; raises when it cannot.
void vxSyncFile(VXCSTR name);
/// The same for the folder entry by which it is found.
void vxSyncFolderOf(VXCSTR name);
