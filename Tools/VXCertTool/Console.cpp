/*
 * Writes the tool's text, broken into lines that fit the terminal. Each print call runs its text
 * through a fresh Wrapper and writes the result at once, while the current column, the width and
 * the target are shared by all calls, so a line may be built from several. printInit should come
 * before the first text, or the default width applies.
 */
#include "VXCertTool/Console.h"

#include <algorithm>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace certtool {

namespace {

constexpr std::size_t kDefaultWidth = 79;
constexpr std::size_t kMinWidth = 39;
constexpr std::size_t kTabWidth = 8;

FILE* g_target = stdout;
std::size_t g_width = kDefaultWidth;
std::size_t g_column = 0;
bool g_printFailed = false;

void writeOutput(std::string_view text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), g_target) == text.size();
    // Flushes even after a short write, and a failure once noted is never cleared.
    g_printFailed |= std::fflush(g_target) != 0 || !written;
}

bool continuesUtf8Character(char byte)
{
    return (byte & 0xC0) == 0x80;
}

/// Collects the text of one call. A line is broken at its last blank, if that came in the same call.
class Wrapper {
public:
    void add(char character)
    {
        const bool isFull = g_column >= g_width;
        if (character == '\n' || (character == ' ' && isFull)) {
            endLine();
        } else if (character == '\t') {
            addTab();
        } else if (character != '\r') {
            // A break is never put before a continuation byte, which would split a character.
            if (isFull && !continuesUtf8Character(character))
                breakLine();
            if (character == ' ')
                m_lastBlank = m_text.size();
            m_text += character;
            ++g_column;
        }
    }

    const std::string& text() const { return m_text; }

private:
    static constexpr std::size_t kNone = std::string::npos;

    void endLine()
    {
        m_text += '\n';
        g_column = 0;
        m_lastBlank = kNone;
    }

    void addTab()
    {
        g_column += kTabWidth;
        if (g_column >= g_width)
            return endLine();
        m_text.append(kTabWidth, ' ');
        // The blanks of a tab are no place to break, and an earlier blank is forgotten too.
        m_lastBlank = kNone;
    }

    void breakLine()
    {
        if (m_lastBlank == kNone)
            return endLine();
        m_text[m_lastBlank] = '\n';
        // With the last blank at index 70 of 79 characters, the 8 after it move to the new line.
        g_column = m_text.size() - m_lastBlank - 1;
        m_lastBlank = kNone;
    }

    std::string m_text;
    std::size_t m_lastBlank = kNone;
};

} // namespace

void printInit()
{
    // One column stays free: 80 columns give a width of 79. Without a terminal on standard input
    // the default stays.
    if (winsize size{}; ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        g_width = std::max<std::size_t>(size.ws_col - 1, kMinWidth);
}

void printToStandardError()
{
    g_target = stderr;
}

bool hasPrintFailed()
{
    return g_printFailed;
}

void print(std::string_view text)
{
    Wrapper wrapper;
    for (const char character : text)
        wrapper.add(character);
    writeOutput(wrapper.text());
}

void printLine(std::string_view text)
{
    print(text);
    print("\n");
}

void printBackSpace(std::size_t count)
{
    // Never moves back past the start of the line.
    count = std::min(count, g_column);
    writeOutput(std::string(count, '\b'));
    g_column -= count;
}

} // namespace certtool
