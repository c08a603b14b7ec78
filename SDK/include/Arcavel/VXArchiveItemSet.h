#pragma once

#include <Arcavel/VXArchiveFolder.h>

class VXArchiveContext;

/// A `depth` that takes in everything below the chosen folders.
inline constexpr VXUINT32 VX_DEPTH_UNLIMITED = 0xFFFFFFFF;

struct VX_ARCHIVE_ITEM_SET_SUM {
    VXUINT32 files = 0;
    VXUINT32 folders = 0;
    VXUINT64 size = 0;          ///< Of the files.
    VXUINT64 compressSize = 0;  ///< Of the files.
    VXUINT32 attributesAny = 0; ///< The bits that some counted item has.
    VXUINT32 attributesAll = 0; ///< The bits that every counted item has; 0 when nothing was counted.
};

/// A selection of items and folders of one archive, which must stay open while the set is used. Not locked.
///
/// `depth` is how many levels below a chosen folder count as selected too; 0 means only what was chosen.
/// An item takes part when its flags share a bit with `type` and none with `excludeMask`. The contents of
/// folders take part only when `type` selects folders. `findItem` compares own names exactly and parses no path.
class VXArchiveItemSet : public VXInterface<VXArchiveItemSet, VX_IID_ARCHIVE_ITEM_SET, VXArchiveFolder> {
public:
    /// Answers `VX_S_OK` to go on, `VX_E_ABORT` to end the walk, and anything else to skip a folder's contents.
    using VXExecute = VXUINT32 (*)(VXArchiveContext* context, VXArchiveItem* item, void* user);

    /// Duplicates are not detected.
    virtual void addItem(VXArchiveItem* item) = 0;
    /// The root of an archive is no item, so its direct contents are added instead.
    virtual void addFolder(VXArchiveFolder* folder) = 0;
    virtual void clear() = 0;

    virtual bool inSet(VXArchiveItem* item, VXUINT32 depth) = 0;
    /// Returns the deepest level whose contents were counted, at least 1.
    virtual VXUINT32 getSummary(VX_ARCHIVE_ITEM_SET_SUM* sum, VXUINT32 type, VXUINT32 excludeMask, VXUINT32 depth) = 0;
    /// Visits the files of each level before its folders. Returns `VX_E_ABORT` if `visit` did, else `VX_S_OK`.
    virtual VXUINT32 forEach(VXArchiveContext* context, VXExecute visit, void* user, VXUINT32 type,
                             VXUINT32 excludeMask, VXUINT32 depth) = 0;
};

VXPtr<VXArchiveItemSet> vxCreateArchiveItemSet();
