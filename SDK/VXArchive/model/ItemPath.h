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

/// Makes the full path of `item` the name by which a selection judges it. A folder that has an entry of its own drops
/// the "/" that ends its path, as a folder on disk has none and a pattern loses its own, so that its name selects it.
/// A folder without an entry keeps it, so that no name selects what the archive does not hold.
void vxTrimSelectedName(const VXArchiveItem& item, VXString& path);
