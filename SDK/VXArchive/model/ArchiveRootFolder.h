#pragma once

#include "model/ArchiveFolder.h"

/// The top level of an item tree, with the values that belong to the whole archive.
/// A reader or writer owns one, binds it to itself with `assign`, and is its public face from then on.
class ArchiveRootFolder final : public VXInterface<ArchiveRootFolder, VX_IID_ARCHIVE_ROOT_FOLDER_IMPL, ArchiveFolder> {
public:
    static VXPtr<ArchiveRootFolder> create() { return vxMake<ArchiveRootFolder>(); }

    /// Binds the tree, with everything that is already in it, to `archive`, which it does not hold. Takes over
    /// the archive's case sensitivity and drops the virtual folders that hold nothing.
    void assign(VXArchiveRootFolder* archive);
    /// Removes, at any depth below `parent`, the virtual folders that hold nothing.
    static void trimVirtualFolders(ArchiveFolder* parent);

    const VXString& getComment() const { return m_comment; }
    VXString& getComment() { return m_comment; }
    void setComment(VXCSTR comment) { m_comment = comment; }

    VXUINT32 getSegmentCount() const { return m_segmentCount; }
    void setSegmentCount(VXUINT32 count) { m_segmentCount = count; }

    /// The size of the self-extractor stub in front of the archive.
    VXUINT32 getSfxSize() const { return m_sfxSize; }
    void setSfxSize(VXUINT32 size) { m_sfxSize = size; }

private:
    VXString m_comment;
    VXUINT32 m_segmentCount = 1;
    VXUINT32 m_sfxSize = 0;
};
