#pragma once

#include <Arcavel/VXItemOptions.h>
#include <Arcavel/VXString.h>

#include <functional>
#include <optional>

/// Decides what becomes of a file that is in the way, asking if `mode` says so; an answer for all files changes `mode`.
///
/// Returns VX_S_OK to overwrite it or, when `newName` has been filled, to use that name instead; VX_E_CANCEL to skip
/// the file; VX_S_INCREMENT_NAME for a numbered name. Esc ends the run.
VXUINT32 vxOverwriteFile(VX_OVERWRITE& mode, VXCSTR name, VXString& newName);

/// Asks for the name that a file is to have instead. Empty when none is given.
VXString promptNewFileName();

/// Turns a name into the next one to try; false when there is none.
using NextName = std::function<bool(VXString& name)>;

/// Follows `vxOverwriteFile` from `name` to one that is free or may be overwritten; nothing when the file is skipped.
/// Without `next`, numbered names are those of `vxFileNameIncrementName`.
std::optional<VXString> chooseOutputName(VX_OVERWRITE& mode, VXString name, const NextName& next = {});
