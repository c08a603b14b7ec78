#pragma once

#include <atomic>
#include <string>
#include <string_view>

class OutputFile;

/// Wraps 8-bit text at the terminal's width and stops after each page. It counts one line and one page, whichever file
/// the text goes to. Columns are bytes, but no character is ever split. Only text for a terminal is wrapped: in a pipe
/// or a file a line break would split a name that a script looks for, and nobody reads it by the width of a screen.
class PagedWriter {
public:
    /// Takes the size from the terminal on standard input. Safe in a signal handler.
    void readGeometry();
    std::size_t lineWidth() const { return m_lineWidth; }
    int pageHeight() const { return m_pageHeight; }
    void setPageHeight(int lines) { m_pageHeight = lines; }

    bool isPaging() const { return m_paging; }
    void setPaging(bool on) { m_paging = on; }
    void setWrapping(bool on) { m_wrapping = on; }

    std::size_t column() const { return m_line.size(); }
    int lineCount() const { return m_lineCount; }
    void startPage() { m_lineCount = 0; }

    /// Drops carriage returns and makes a tab eight blanks. The answer to the More prompt may end the run.
    void write(OutputFile& file, std::string_view text);
    /// Moves back over the characters that the last `bytes` bytes of the line belong to, and returns their number.
    std::size_t moveBack(OutputFile& file, std::size_t bytes);

private:
    static constexpr int kDefaultWidth = 79;
    static constexpr int kDefaultHeight = 23;

    bool fitsUnbroken(std::string_view text) const;
    void writeUnbroken(OutputFile& file, std::string_view text);
    void put(OutputFile& file, std::string_view character, std::size_t announcedLength);
    bool overflows(std::size_t bytes) const;
    void endLine(OutputFile& file);
    void breakLine(OutputFile& file);
    void writeRun(OutputFile& file);
    void promptMore(OutputFile& file);

    std::atomic<int> m_lineWidth = kDefaultWidth;
    std::atomic<int> m_pageHeight = kDefaultHeight;
    std::atomic<bool> m_paging = false;
    bool m_wrapping = true;
    /// Whether the text that is being written is wrapped: it is on, and the text goes to a terminal.
    bool m_wrapsNow = false;
    int m_lineCount = 0;
    std::string m_line;        ///< What stands left of the cursor.
    std::size_t m_written = 0; ///< How much of that the file has; the rest can still move to the next line.
};
