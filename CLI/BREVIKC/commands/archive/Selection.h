#pragma once

// The items of the open archive that the command line selects.

#include <Arcavel/VXString.h>

#include <functional>

class VXArchiveItem;
class VXItemFilter;
class ZipFile;
class ZipOptions;

/// The filter of the settings, with the file names of the command line as its patterns, none of which has selected
/// anything yet. Once for each archive, before its walk.
VXItemFilter* getSelection(ZipOptions& options);

/// Warns of each name or pattern of the command line that has selected no item of `archive`, even one that another
/// criterion turned away; when the command line names several archives by a pattern, the warning names the archive
/// too. Call it once the selection has been walked.
void reportUnselectedNames(const ZipOptions& options, const VXString& archive);

/// A null filter selects everything.
bool isSelected(const VXItemFilter* filter, const VXArchiveItem& item);

/// Visits the selected items and alternate streams in the order of the settings, or, if the archive is a stream, while
/// it goes by. `visit` must not change the archive. Returns the number of items.
unsigned forEachSelectedItem(ZipFile& zip, const std::function<void(VXArchiveItem&)>& visit);
