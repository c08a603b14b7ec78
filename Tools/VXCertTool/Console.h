#pragma once

#include "text/TextFormat.h"

#include <string_view>

/// The tool's output: all of it goes to standard output, wrapped at the terminal's width. Failures to write do not
/// stop the work; whether one happened is kept for the commands whose work the text is.
namespace certtool {

/// Reads the terminal's width.
void printInit();
/// Sends all further text to standard error, because standard output is to carry data.
void printToStandardError();

/// Whether some text could not be written.
bool hasPrintFailed();

/// Text in the local code page. Carriage returns are dropped, and tabs become blanks.
void print(std::string_view text);
void printLine(std::string_view text = {});
/// Moves back over at most `count` columns of the current line.
void printBackSpace(std::size_t count);

template <class... Arguments>
void printFormat(VXCSTR format, const Arguments&... arguments)
{
    print(vxNarrow(vxTextFormatted(nullptr, format, arguments...)));
}

} // namespace certtool
