#pragma once

// An archive whose only item is another archive may be read as if it were that one.

#include <Arcavel/VXString.h>

#include <functional>

class ZipFile;

/// Whether the open archive is such a wrapper, and the Embedded option or else the user says to look inside.
bool wantsEmbeddedArchive(ZipFile& zip);

/// Extracts the item into a private folder and hands its path to `process`. However that ends, the file is wiped.
void processEmbeddedArchive(ZipFile& zip, const std::function<void(const VXString& path)>& process);
