#include "VXCertTool/Input.h"

#include "VXCertTool/Console.h"
#include "core/TerminalMode.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace certtool {

namespace {

constexpr VXUINT32 kMaxLength = 1023;
constexpr int kFatalSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

enum Key : VXBYTE {
    kBackspace = 8,
    kControlR = 18,
    kControlW = 23,
    kControlX = 24,
    kEscape = 27,
    kDelete = 127,
};

termios g_savedSettings;
bool g_unanswered = false;
/// The terminal's end-of-file key has been pressed: the input has ended there, as a pipe's does.
bool g_ended = false;

void restoreTerminalAndDie(int signal)
{
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedSettings);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

termios rawOf(termios mode)
{
    mode.c_lflag &= ~(ICANON | ECHO);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

/// While it lives, a terminal on standard input neither echoes nor collects lines.
class Input {
public:
    Input() : m_isTerminal(tcgetattr(STDIN_FILENO, &g_savedSettings) == 0)
    {
        if (!m_isTerminal)
            return;
        for (const int signal : kFatalSignals) {
            if (std::signal(signal, restoreTerminalAndDie) == SIG_IGN)
                std::signal(signal, SIG_IGN);
        }
        m_raw.emplace(g_savedSettings, rawOf(g_savedSettings));
    }

    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    /// The terminal's own editing keys come as the fixed ones. Nothing once the input has ended (at a terminal, with
    /// its end-of-file key), or once the program is in the background of its terminal (continued there after Ctrl-Z),
    /// where a read would stop it again.
    std::optional<VXBYTE> getKey() const
    {
        static constexpr std::pair<int, VXBYTE> kEditingKeys[] = {
            {VKILL, kControlX}, {VWERASE, kControlW}, {VERASE, kBackspace}, {VREPRINT, kControlR}};
        if (g_ended || (m_isTerminal && !awaitKey()))
            return std::nullopt;
        VXBYTE key = 0;
        if (TEMP_FAILURE_RETRY(read(STDIN_FILENO, &key, 1)) != 1)
            return std::nullopt;
        if (key == 0)
            return '\n';
        if (!m_isTerminal)
            return key;
        if (key == g_savedSettings.c_cc[VEOF]) {
            g_ended = true;
            return std::nullopt;
        }
        for (const auto& [setting, fixedKey] : kEditingKeys) {
            if (key == g_savedSettings.c_cc[setting])
                return fixedKey;
        }
        return key == kDelete ? VXBYTE{kBackspace} : key;
    }

private:
    /// Whether a key can be read, waiting for one as long as the program stays in the foreground.
    static bool awaitKey()
    {
        constexpr int kLookAgainMilliseconds = 500;
        while (vxIsTerminalForeground()) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (poll(&input, 1, kLookAgainMilliseconds) > 0)
                return true;
        }
        return false;
    }

    const bool m_isTerminal;
    std::optional<TerminalMode> m_raw;
};

void eraseDownTo(VXBuffer& line, std::size_t length)
{
    const std::size_t count = line.size() - length;
    line.resize(length);
    printBackSpace(count);
    print(std::string(count, ' '));
    printBackSpace(count);
}

/// False when the key ends the line.
bool edit(VXBuffer& line, VXBYTE key)
{
    switch (key) {
    case kEscape:
        line.release();
        return false;
    case '\n':
        return false;
    case kControlX:
        eraseDownTo(line, 0);
        return true;
    case kControlW: {
        const std::size_t blank = std::string_view(line.chars(), line.size()).rfind(' ');
        eraseDownTo(line, blank == std::string_view::npos ? 0 : blank);
        return true;
    }
    case kBackspace:
        eraseDownTo(line, std::max(line.size(), 1U) - 1);
        return true;
    case kControlR:
        print('\n' + std::string(line.size(), '*'));
        return true;
    default:
        if (line.size() == kMaxLength)
            return false;
        line.appendData(&key, 1);
        print("*");
        return true;
    }
}

} // namespace

std::optional<VXSimpleSecureBuffer> getHiddenLine(std::string_view prompt)
{
    // In the background of its terminal nobody can answer, and the terminal would stop the run for good at the first
    // change of its mode or read: the question meets the end of the input instead.
    if (isatty(STDIN_FILENO) && !vxIsTerminalForeground()) {
        print(prompt);
        printLine();
        g_unanswered = true;
        return std::nullopt;
    }
    const Input input;
    print(prompt);
    VXSimpleSecureBuffer line;
    std::optional<VXBYTE> key;
    while ((key = input.getKey()) && edit(line, *key)) {
    }
    printLine();
    // The end of the input after some keys ends the line as Enter does; before any, or once they were erased, it is
    // no answer, not an empty one.
    if (!key && line.isEmpty()) {
        g_unanswered = true;
        return std::nullopt;
    }
    return line;
}

bool wasQuestionUnanswered()
{
    return g_unanswered;
}

bool wasInputEndedAtTerminal()
{
    return g_ended;
}

} // namespace certtool
