#pragma once

// An archive whose only item is another archive may be read as if it were that one.

#include <Arcavel/VXString.h>

#include <functional>

class ZipFile;

/// Whether the open archive is such a wrapper, and the Embedded option or else the user says to look inside.
bool wantsEmbeddedArchive(ZipFile& zip);

/// Copies the item into a private file that has no name, and hands `process` the path by which it is reached, with
/// the item's name to show for it. However that ends, the copy is wiped.
void processEmbeddedArchive(ZipFile& zip,
                            const std::function<void(const VXString& path, const VXString& shownName)>& process);

/// Gives the only item of the open inner archive, reached by `path`, the name that it would have had under
/// `shownName` if its format stores none and the item was named after the archive.
void nameItemAfterShownName(ZipFile& zip, const VXString& path, const VXString& shownName);
