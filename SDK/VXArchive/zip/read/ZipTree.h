#pragma once

// The two ways in which an entry that was read from a header gets its place in the item tree. Both return the item
// that stands for it there, or null when no free name could be found.

class ArchiveFolder;
class ArchiveProgress;
class VXArchiveItem;
class ZipArchiveItem;

/// An entry whose name is empty or taken gets another, and the listeners are told.
VXArchiveItem* vxZipAddEntry(ArchiveFolder& root, ZipArchiveItem& entry, const ArchiveProgress& progress);

/// The entry takes the place of one of the same name and kind; a folder keeps its contents.
VXArchiveItem* vxZipReplaceEntry(ArchiveFolder& root, ZipArchiveItem& entry);
