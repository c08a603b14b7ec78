#pragma once

#include <Arcavel/VXString.h>

#include <functional>
#include <span>

class ZipFile;

/// Waits until the files, and the entries by which they are found, are on the disk; raises when they cannot be.
void syncFiles(std::span<const VXString> files);

/// Whether a file of a move may go; one that may not stays, with a warning.
using MayRemove = std::function<bool(const VXString& file)>;

/// Why a file of a move stays, in words; empty for one that may go.
using WhyKept = std::function<VXString(const VXString& file)>;

/// The second half of a move: wipes the files as the settings say, with a warning for each that stays, which gives
/// the reason.
void removeMovedFilesExcept(ZipFile& zip, std::span<const VXString> files, const WhyKept& whyKept);

/// The same, where `changed` says why a file that `mayRemove` keeps stays.
void removeMovedFiles(ZipFile& zip, std::span<const VXString> files, const MayRemove& mayRemove = {},
                      VXCSTR changed = L"it or its archive changed after it was stored");
