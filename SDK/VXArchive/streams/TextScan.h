#pragma once

#include <Arcavel/VXTextTypes.h>

#include <string_view>

/// Whether every byte is printable or white space in the process's locale, or the MS-DOS end-of-file mark.
bool isAllText(VXBytes bytes);

/// The number of bytes before the first CR or LF; all of them when there is neither.
std::size_t lengthOfLine(VXBytes bytes);

/// The characters that end a line in this convention; none for one that writes no line ends.
std::string_view lineEndOf(VX_EOL eol);
