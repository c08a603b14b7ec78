#pragma once

// What every kind of item derives from its place in the tree.

#include <Arcavel/VXArchiveFolder.h>

/// `VXArchiveItem::getArchive` for an item that lies in `parent`, which may be null.
VXArchiveRootFolder* vxGetArchiveOf(VXArchiveFolder* parent);

/// `VXArchiveItem::getFullName`, from the parent, name and flags of `item`.
bool vxGetItemPath(const VXArchiveItem& item, VXString& out, VXArchiveFolder* relativeTo, bool clear);

/// The same without the "/" of a folder, and so without asking for the flags.
bool vxGetBareItemPath(const VXArchiveItem& item, VXString& out, VXArchiveFolder* relativeTo, bool clear);

/// The start of every `VXArchiveItem::getStat`: leaves `stat` with the name as its only marked field, and returns
/// the fields that were asked for.
VXUINT16 vxBeginItemStat(const VXArchiveItem& item, VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo);
