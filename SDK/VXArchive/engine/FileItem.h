#pragma once

#include "engine/ArchiveProgress.h"
#include "model/ArchiveFolder.h"

#include <functional>
#include <optional>

/// Files a reader's `item` as `root.addItem` does, but refuses alone an item whose path lies deeper than the tree
/// allows: the listeners hear of it, by the name that it came with, as a result of `VX_PROGRESS_INVALID_ITEM_NAME` with
/// `VX_E_ARCHIVE_TOO_DEEP`, and nothing is returned; the reader goes on with the next one. Anything else that fails
/// raises as `addItem` does, and a listener's abort raises `VX_E_ABORT`.
std::optional<VXArchiveItem*> vxFileItem(ArchiveFolder& root, VXArchiveItemUpdate* item, VXUINT32 flags,
                                         const ArchiveProgress& progress, ArchiveFolder::FilingHint* hint = nullptr);

/// What lets an entry of the tree make way to a later item of its path, beyond being of the item's kind.
struct PlaceTaking {
    /// Whether the archive gave `before`, which the tree holds under the path of the item being filed, the item's very
    /// name: two names that it gave apart may have come to one path only as they were made valid text. None stands
    /// for yes.
    std::function<bool(const VXArchiveItem& before)> sameName;
    /// Whether a folder takes the place of a file too, as an entry appended later to a tar does.
    bool folderReplacesFile = false;
};

/// Files `item` in place of the entry of the same path and kind, as a copy appended to an archive later takes the place
/// of the one before it: a file or link makes way, and a folder that is there takes `item` for its own and keeps its
/// contents; where `rule` says so, a file makes way to a folder as well, and an entry whose name the archive gave
/// apart does not. The item that made way, if any, is left in `displaced`. With no such entry, or where the name is
/// taken by the other kind, the item is filed as `vxFileItem` does with `flags`, and returns as it does.
std::optional<VXArchiveItem*> vxFileItemInPlace(ArchiveFolder& root, VXArchiveItemUpdate* item, VXUINT32 flags,
                                                const ArchiveProgress& progress,
                                                VXPtr<VXArchiveItem>* displaced = nullptr,
                                                const PlaceTaking& rule = {});

/// Tells the listeners, as a result of `VX_PROGRESS_INVALID_ITEM_NAME` with `VX_E_ARCHIVE_INVALID_NAME`, of an item
/// that the tree filed under another name than `name`, the one that it came with, because that was taken. Nothing for
/// an item that kept it, nor for none.
void vxReportRenamedItem(const ArchiveProgress& progress, VXArchiveItem* filed, VXCSTR name);
