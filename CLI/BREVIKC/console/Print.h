#pragma once

// Everything that the program shows goes through these functions. There are two logical streams, normal output and
// errors with warnings; each goes to the console or a log file, and may be copied to the system log and to SNMP traps.
// The display mask decides what is shown at all. Until the settings exist, the default mask and targets hold.
//
// For one thread at a time. With paging on, any of them may end the run: see RunState.h.

#include "text/TextFormat.h"

#include <memory>

class OutputFile;

/// @name Start and end
/// @{
/// Sends both streams to the console.
void printInit();
/// Chooses the streams as the settings say, and opens the log files. Reports one that cannot be created.
void printInit2();
/// Standard output carries data from now on: text that was meant for it goes to standard error.
void reserveStdoutForData();
/// Whether the name is "-" or another name of the file that standard output goes to. A device such as "/dev/null" or
/// a terminal may well take both data and text, so it is not counted.
bool namesStandardOutput(const VXString& name);
/// Writes out what is held back. Needed before anything else writes to the same descriptors.
void printFlush();
/// Flushes normal output, and gives the system's error number of the first write to its file that failed, with the
/// name of that file ("-" for the console); 0 when everything has been written, or nothing was to be.
int printOutputError(VXString& name);
/// Flushes, and closes the log files and the connection for traps.
void closeOutput();

/// While one lives, lines of normal output for a file or a pipe are written in blocks, as a long listing wants, rather
/// than each on its own; a terminal still gets each line at once. What is held goes out when the block is full, before
/// an error, before input is read and at the end.
class OutputBatch {
public:
    OutputBatch();
    ~OutputBatch();
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;

private:
    std::shared_ptr<OutputFile> m_file;
    bool m_wasHolding = false;
};
/// @}

/// @name Wrapping and paging
/// @{
/// Reads the size of the terminal. Turns paging on if `enable`, but never off. Safe in a signal handler.
void printResetMore(bool enable);
/// `lines` is the page length; 0 keeps the present one.
void printSetMore(bool on, int lines);
/// Returns the page length.
int printGetMore(bool& on);
void printEnableWrap(bool on);
/// Starts a new page.
void printReset();
/// @}

/// Whether the display mask has any of these DisplayKind bits.
bool isDisplayed(VXUINT32 kinds);

/// @name Normal output
/// A null text prints nothing.
/// @{
void print(VXCSTR text, VXUINT32 length = VX_NPOS);
/// Text that is in the local code page already.
void printBytes(std::string_view text);
void printLine(VXCSTR text, VXUINT32 length = VX_NPOS);
/// Only with DISPLAY_DETAIL.
void printNewLine();
/// Ends the line, unless nothing is on it.
void printFinishLine();
void printSpace(VXUINT32 count);
/// Moves back, but not past the start of the line.
void printBackSpace(VXUINT32 count);
/// Blanks out the last `count` columns, and moves back to the first of them.
void printRubOut(VXUINT32 count);
/// Prints on the last line of the page.
void printBottom(VXCSTR text);
/// Prints paragraphs, broken at blanks. Both indents must be smaller than the width, which is the terminal's for 0.
void printWordWrap(VXCSTR text, VXUINT32 firstIndent, VXUINT32 nextIndent, VXUINT32 width = 0);

void printVFormat(const VXStringFormat* formatter, VXCSTR pattern, VXTextArguments arguments);

/// Fills a template as vxTextFormat does: a formatter groups digits, and is needed for hexadecimal.
template <class... Arguments>
void printFormat(const VXStringFormat* formatter, VXCSTR pattern, const Arguments&... arguments)
{
    const std::array<VXTextArgument, sizeof...(Arguments)> list{VXTextArgument(arguments)...};
    printVFormat(formatter, pattern, list);
}

/// The same with plain decimal numbers.
template <std::same_as<VXCHAR> Character, class... Arguments>
void printFormat(const Character* pattern, const Arguments&... arguments)
{
    printFormat(nullptr, pattern, arguments...);
}

/// Echoes a typed byte. The system log and the traps get the bytes together, at `printCharFlush`.
void printChar(char byte);
void printCharFlush();
/// @}

/// @name Errors and warnings
/// Numbered messages belong to Report.h.
/// @{
void printError(VXCSTR text, bool warning = false, VXUINT32 messageNumber = 0);
void printErrorNewLine();

template <class... Arguments>
void printErrorFormat(VXCSTR pattern, const Arguments&... arguments)
{
    printError(vxTextFormatted(nullptr, pattern, arguments...));
}
/// @}
