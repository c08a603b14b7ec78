#pragma once

#include "engine/ExtractArchive.h"

#include <optional>

class ArchiveProgress;

/// The base of the readers of 7z, RAR, ARJ and LHA archives: formats that are never written, and whose source must be
/// able to seek.
class ReadOnlyArchive : public ExtractArchive {
public:
    VXBOOL loadDirectory(VXArchiveContext* context) final;
    VXStreamPtr extractStream(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags) final;
    /// An archive that was opened as sequential loads its directory now.
    VXUINT32 extractArchive(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags) final;

protected:
    /// Passes every entry to `fileItem`. False when the source is no archive of this format.
    virtual bool readDirectory(VXArchiveContext* context) = 0;
    /// The data of `item`, which is no folder, as `flags` ask for them.
    virtual VXStreamPtr openData(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags) = 0;
    /// `extractArchive` once the directory is there.
    virtual VXUINT32 extractAll(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags);

    /// Files and reports `item`, and returns what `ArchiveFolder::addItem` does; null for one refused as too deep.
    VXArchiveItem* fileItem(VXArchiveContext* context, VXArchiveItemUpdate* item, VXUINT32 insertFlags);
    /// As `fileItem`, but the item takes the place of an entry of the same path before it, as `vxFileItemInPlace`
    /// says, which is left in `displaced`.
    VXArchiveItem* fileItemInPlace(VXArchiveContext* context, VXArchiveItemUpdate* item, VXUINT32 insertFlags,
                                   VXPtr<VXArchiveItem>& displaced);
    /// Leaves out an entry whose header fails its check: the listeners hear of it by the name that the header gives,
    /// as a damaged header. It counts as an entry read.
    void refuseDamagedItem(VXArchiveContext* context, VXArchiveItem* item);
    /// Tells the listeners that a header of `item` is damaged, by the name that it gives, as `refuseDamagedItem` does,
    /// but leaves the item as it was filed or refused.
    void reportDamagedItem(VXArchiveContext* context, VXArchiveItem* item);
    /// Of those filed or refused.
    VXUINT32 entryCount() const { return m_entryCount; }

private:
    /// Counts and reports an item that was filed, and names it where it did not keep `name`, the one it came with.
    VXArchiveItem* counted(const ArchiveProgress& progress, std::optional<VXArchiveItem*> filed, VXCSTR name);

    bool m_loaded = false;
    VXUINT32 m_entryCount = 0;
};
