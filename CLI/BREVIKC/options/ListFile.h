#pragma once

// Files that stand for the value of an option. With `report` off, one that cannot be read is passed over in silence.

#include "BREVIKC/options/OptionIds.h"

#include <Arcavel/VXString.h>

#include <functional>
#include <optional>

/// What messages show in place of a missing name.
inline constexpr VXCSTR kNoFileSpecified = L"<no file specified>";

/// Hands each line that is not blank to `take`, trimmed. The name "-" is standard input; `option` is for messages.
/// Lines may be secrets: the text is cleansed when `take` returns.
void readListFile(const VXString& fileName, OptionId option, bool report, const std::function<void(const char*)>& take);

/// The first `limit` bytes of a file, as they are. Nothing when it is a folder or cannot be opened.
std::optional<std::string> readSubOptionFile(const VXString& fileName, std::size_t limit, bool report);
