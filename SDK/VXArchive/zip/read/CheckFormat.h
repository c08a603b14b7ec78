#pragma once

#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXDate.h>
#include <Arcavel/VXFileSystem.h>
#include <Arcavel/VXListeners.h>

#include <optional>

class VXArchiveContext;

/// Decides whether the volume in a drive may take the next segment of a spanned archive, tells the listener why not,
/// and wipes it if that was asked for. Volumes are never formatted: a request for that only waives the test for room.
/// It holds nothing that it is given, and everything but the file system may be null.
class CheckFormat {
public:
    CheckFormat(VXFileSystem& fileSystem, VXArchiveContext* context, VXSplitArchiveListener* listener,
                VXArchiveRootFolder* archive, VX_DISK_FMT mode)
        : m_fileSystem(fileSystem), m_context(context), m_listener(listener), m_archive(archive), m_mode(mode)
    {}

    /// `path` is the segment's file on the volume at `root`. A file of `previousDate` there is the previous segment.
    bool doCheck(const VXString& root, VXCSTR path, bool& overwriteAll, VXDate previousDate) const;

private:
    std::optional<VXString> getVolumeName(VXCSTR root) const;
    bool isWritable(const VXString& root) const;
    /// Returns whether the listener wants to go on.
    bool report(VX_SPLIT_ERROR error) const;
    bool refuse(VX_SPLIT_ERROR error) const;

    VXFileSystem& m_fileSystem;
    VXArchiveContext* m_context;
    VXSplitArchiveListener* m_listener;
    VXArchiveRootFolder* m_archive;
    VX_DISK_FMT m_mode;
};
