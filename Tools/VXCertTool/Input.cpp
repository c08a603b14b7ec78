#include "VXCertTool/Input.h"

#include "VXCertTool/Console.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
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

void restoreTerminalAndDie(int signal)
{
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedSettings);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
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
        termios raw = g_savedSettings;
        raw.c_lflag &= ~(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    }

    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    ~Input()
    {
        if (m_isTerminal)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedSettings);
    }

    /// The terminal's own editing keys come as the fixed ones. Nothing once the input has ended.
    std::optional<VXBYTE> getKey() const
    {
        static constexpr std::pair<int, VXBYTE> kEditingKeys[] = {
            {VEOF, '\n'}, {VKILL, kControlX}, {VWERASE, kControlW}, {VERASE, kBackspace}, {VREPRINT, kControlR}};
        VXBYTE key = 0;
        if (TEMP_FAILURE_RETRY(read(STDIN_FILENO, &key, 1)) != 1)
            return std::nullopt;
        if (key == 0)
            return '\n';
        if (!m_isTerminal)
            return key;
        for (const auto& [setting, fixedKey] : kEditingKeys) {
            if (key == g_savedSettings.c_cc[setting])
                return fixedKey;
        }
        return key == kDelete ? VXBYTE{kBackspace} : key;
    }

private:
    const bool m_isTerminal;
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
    if (const pid_t foreground = tcgetpgrp(STDIN_FILENO); foreground != -1 && foreground != getpgrp()) {
        print(prompt);
        printLine();
        return std::nullopt;
    }
    const Input input;
    print(prompt);
    std::optional<VXBYTE> key = input.getKey();
    if (!key) {
        printLine();
        return std::nullopt;
    }
    VXSimpleSecureBuffer line;
    while (edit(line, *key)) {
        if (!(key = input.getKey()))
            break;
    }
    printLine();
    return line;
}

} // namespace certtool
