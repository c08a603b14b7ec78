#pragma once

#include "engine/ArchiveProgress.h"
#include "model/ArchiveFolder.h"

#include <optional>

/// Files a reader's `item` as `root.addItem` does, but refuses alone an item whose path lies deeper than the tree
/// allows: the listeners hear of it, by the name that it came with, as a result of `VX_PROGRESS_INVALID_ITEM_NAME` with
/// `VX_E_ARCHIVE_TOO_DEEP`, and nothing is returned; the reader goes on with the next one. Anything else that fails
/// raises as `addItem` does, and a listener's abort raises `VX_E_ABORT`.
std::optional<VXArchiveItem*> vxFileItem(ArchiveFolder& root, VXArchiveItemUpdate* item, VXUINT32 flags,
                                         const ArchiveProgress& progress, ArchiveFolder::FilingHint* hint = nullptr);
