#pragma once

// Texts that hold one UTF-16 unit in each wide character, as 7z and RAR archives have them.

#include <Arcavel/VXString.h>

/// Joins the surrogate pairs. A surrogate on its own becomes "?".
VXString vxFromUtf16(std::wstring_view units);

/// Appends `text` with the characters beyond the basic plane split into pairs.
void vxAppendAsUtf16(VXString& units, std::wstring_view text);
