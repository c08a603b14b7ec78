/*
 * Lays out text as lines and pages before it reaches an OutputFile. m_line holds the current line
 * and m_written how much of it has been passed on, so a word past that mark can still move down
 * when the line overflows. Text goes through in whole runs when nothing can wrap or page, and
 * otherwise character by character; both ways end with writeRun, so between calls the line has
 * been passed on in full.
 */
#include "BREVIKC/console/PagedWriter.h"

#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/LocalText.h"
#include "BREVIKC/console/OutputFile.h"
#include "BREVIKC/console/Report.h"

#include <algorithm>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int kSmallestWidth = 39;
constexpr int kSmallestHeight = 5;
constexpr std::size_t kTabWidth = 8;

} // namespace

void PagedWriter::readGeometry()
{
    winsize size{};
    const bool known = ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0;
    // One column stays free: 80 gives 79. A reported 30 gives the minimum of 39, and a width of 0
    // counts as unknown.
    m_lineWidth = known && size.ws_col != 0 ? std::max(size.ws_col - 1, kSmallestWidth) : kDefaultWidth;
    m_pageHeight = known ? std::max(size.ws_row - 1, kSmallestHeight) : kDefaultHeight;
}

void PagedWriter::write(OutputFile& file, std::string_view text)
{
    m_wrapsNow = m_wrapping && file.isTerminal();
    if (!m_paging && (!m_wrapsNow || fitsUnbroken(text)))
        return writeUnbroken(file, text);
    while (!text.empty()) {
        const std::size_t length = characterLength(text);
        const std::string_view character = text.substr(0, length);
        text.remove_prefix(character.size());
        // The announced length exceeds the bytes at hand when a character arrives byte by byte. At
        // column 78 of 79, the first byte of a two-byte character already breaks the line, so both
        // bytes land on the next.
        put(file, character, length);
        if (m_paging && m_lineCount >= m_pageHeight && !file.isLog())
            promptMore(file);
    }
    writeRun(file);
    file.flushIfDue();
}

/// Text that ends no line and fits on the current one breaks nowhere, so wrapping would not change it.
bool PagedWriter::fitsUnbroken(std::string_view text) const
{
    return m_line.size() + text.size() <= lineWidth() && text.find_first_of("\r\n\t") == std::string_view::npos;
}

void PagedWriter::writeUnbroken(OutputFile& file, std::string_view text)
{
    // Without wrapping or pages only these bytes do more than stand where they are, and none of them can belong to a
    // longer character, so the text between them goes on in one piece.
    const auto isActive = [](char byte) { return byte == '\r' || byte == '\n' || byte == '\t'; };
    for (auto active = std::ranges::find_if(text, isActive); active != text.end();
         active = std::ranges::find_if(text, isActive)) {
        const auto offset = static_cast<std::size_t>(active - text.begin());
        m_line += text.substr(0, offset);
        put(file, text.substr(offset, 1), 1);
        text.remove_prefix(offset + 1);
    }
    m_line += text;
    writeRun(file);
    file.flushIfDue();
}

std::size_t PagedWriter::moveBack(OutputFile& file, std::size_t bytes)
{
    const std::size_t target = m_line.size() - std::min(bytes, m_line.size());
    const std::string_view line = m_line;
    // A target inside a character moves to its start: one byte back from the end of a two-byte
    // character removes both bytes and reports one character.
    const std::size_t start = target == line.size() ? target : lastCharacterStart(line.substr(0, target + 1));
    const std::size_t characters = countCharacters(line.substr(start));
    file.moveBack(line.size() - start, characters);
    file.flushIfDue();
    m_line.resize(start);
    m_written = start;
    return characters;
}

void PagedWriter::put(OutputFile& file, std::string_view character, std::size_t announcedLength)
{
    switch (character.front()) {
    case '\r':
        return;
    case '\n':
        return endLine(file);
    case ' ':
        // The line end replaces a blank that does not fit.
        if (overflows(1))
            return endLine(file);
        break;
    case '\t':
        // One column must remain after the tab: with a width of 79 it fits at column 70 but not at
        // 71.
        if (overflows(kTabWidth + 1))
            return endLine(file);
        m_line.append(kTabWidth, ' ');
        return writeRun(file);
    default:
        if (overflows(announcedLength))
            breakLine(file);
    }
    m_line += character;
}

bool PagedWriter::overflows(std::size_t bytes) const
{
    return m_wrapsNow && m_line.size() + bytes > lineWidth();
}

void PagedWriter::endLine(OutputFile& file)
{
    writeRun(file);
    file.append("\n");
    m_line.clear();
    m_written = 0;
    ++m_lineCount;
}

void PagedWriter::breakLine(OutputFile& file)
{
    // With a width of 10, "hello worl" and a "d" write "hello" and carry "worl" over; the blank is
    // dropped. A blank before m_written is already in the file, so the line then ends where it
    // stands.
    const std::size_t blank = m_line.rfind(' ');
    if (blank == std::string::npos || blank < m_written)
        return endLine(file);

    std::string lastWord = m_line.substr(blank + 1);
    m_line.resize(blank);
    endLine(file);
    m_line = std::move(lastWord);
}

void PagedWriter::writeRun(OutputFile& file)
{
    file.append(std::string_view(m_line).substr(m_written));
    m_written = m_line.size();
}

void PagedWriter::promptMore(OutputFile& file)
{
    // Reset before the test, so that without a terminal the next attempt comes a page later, not
    // at the next character.
    m_lineCount = 0;
    // Keys for the pager come from a terminal only: from a pipe they would be the data of an archive, or never come.
    if (!getInput().isAnswerable())
        return;
    file.append("More - Space for next screen, Enter for next line, Esc to abort");
    const char key = getInput().getChoice(" \n");
    file.append("\r");
    if (key == kEscapeKey)
        reportError(ERR_USER_ABORT);
    file.append(std::string(kDefaultWidth, ' ') + '\r');
    // Enter leaves the count one short of a page, so the next line end asks again.
    if (key == '\n')
        m_lineCount = m_pageHeight - 1;
}
