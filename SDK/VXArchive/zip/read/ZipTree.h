#pragma once

// The two ways in which an entry that was read from a header gets its place in the item tree. Both return the item
// that stands for it there, or null when no free name could be found. An entry that lies too deep for the tree is
// refused alone, as `vxFileItem` does, and nothing is returned. Nor is anything for an entry without data that names
// only the top of the tree, as "./" does: it stands for the destination itself, and nothing is said of it.

#include "model/ArchiveFolder.h"

#include <optional>

class ArchiveProgress;
class VXArchiveItem;
class ZipArchiveItem;

/// Whether the entry has no data and names nothing but the top of the tree, as "./" does.
bool vxZipNamesTheTop(const ZipArchiveItem& entry);

/// An entry whose name is empty or taken gets another, and the listeners are told. A loader that adds one entry after
/// the other passes the same `hint` each time.
std::optional<VXArchiveItem*> vxZipAddEntry(ArchiveFolder& root, ZipArchiveItem& entry, const ArchiveProgress& progress,
                                            ArchiveFolder::FilingHint* hint = nullptr);

/// The entry takes the place of one of the same path and kind that the archive stores under the same name, as a copy
/// appended later does; a folder keeps its contents. Any other is filed as `vxZipAddEntry` files it: names that only
/// decoding made alike, as that of bytes which are no valid text, are two names.
std::optional<VXArchiveItem*> vxZipReplaceEntry(ArchiveFolder& root, ZipArchiveItem& entry,
                                                const ArchiveProgress& progress);

/// The entry, read from a central header, takes the place that `local`, read from its local header, holds in the tree,
/// under the path that it has there. False, and nothing filed, where `local` holds no place, as one that a later copy
/// has replaced does not.
bool vxZipTakePlaceOf(ArchiveFolder& root, ZipArchiveItem& entry, const ZipArchiveItem& local,
                      const ArchiveProgress& progress);
