#include "Terminal.h"

#include "core/TerminalMode.h"

#include <Arcavel/VXString.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

termios g_usualModes;

/// Turns the echo off for its lifetime, also when a signal ends that.
class EchoOff {
public:
    EchoOff() : m_isTerminal(tcgetattr(STDIN_FILENO, &g_usualModes) == 0)
    {
        if (!m_isTerminal)
            return;
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            m_handlers[i] = std::signal(kEndingSignals[i], restoreAndEnd);
        termios quiet = g_usualModes;
        quiet.c_lflag &= ~ECHO;
        m_quiet.emplace(g_usualModes, quiet);
    }

    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    ~EchoOff()
    {
        std::fputc('\n', stderr);
        if (!m_isTerminal)
            return;
        m_quiet.reset();
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            std::signal(kEndingSignals[i], m_handlers[i]);
    }

private:
    static void restoreAndEnd(int signal)
    {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_usualModes);
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }

    const bool m_isTerminal;
    std::optional<TerminalMode> m_quiet;
    void (*m_handlers[std::size(kEndingSignals)])(int) = {};
};

/// Whether a byte can be read: at once from anything but a terminal, and from a terminal once one is typed, as long
/// as the program stays in its foreground (continued in the background after Ctrl-Z, a read would stop it again).
bool awaitByte()
{
    constexpr int kLookAgainMilliseconds = 500;
    if (!isatty(STDIN_FILENO))
        return true;
    while (vxIsTerminalForeground()) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, kLookAgainMilliseconds) > 0)
            return true;
    }
    return false;
}

} // namespace

std::string printable(VXCSTR text)
{
    std::wstring shown(vxView(text));
    std::ranges::replace_if(
        shown, [](wchar_t c) { return c < L' ' || (c >= L'\x7F' && c < L'\xA0'); }, L'?');
    return vxNarrow(shown.c_str());
}

std::optional<VXSimpleSecureBuffer> ask(const std::string& question, bool secret)
{
    std::fflush(stdout);
    // In the background of its terminal (started with &, or under timeout(1)) nobody can answer, and the terminal
    // would stop the run for good at the first change of its mode or read.
    if (isatty(STDIN_FILENO) && !vxIsTerminalForeground()) {
        std::fputs((question + '\n').c_str(), stderr);
        return std::nullopt;
    }
    std::optional<EchoOff> echoOff;
    if (secret)
        echoOff.emplace();
    std::fputs(question.c_str(), stderr);

    // Unbuffered, so that no copy of a passphrase stays behind in stdio.
    VXSimpleSecureBuffer line;
    for (VXBYTE byte = 0; awaitByte() && read(STDIN_FILENO, &byte, 1) == 1; line.appendData({&byte, 1})) {
        if (byte == '\n')
            return line;
    }
    if (!line.isEmpty())
        return line;
    // A secret's line is ended when the echo comes back on.
    if (!secret)
        std::fputc('\n', stderr);
    return std::nullopt;
}
