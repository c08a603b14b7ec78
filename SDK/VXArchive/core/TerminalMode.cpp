#include "core/TerminalMode.h"

#include <cerrno>
#include <csignal>

#include <pthread.h>
#include <unistd.h>

namespace {

// What the signal handler reads: written only while SIGTSTP is blocked.
termios g_saved;
volatile sig_atomic_t g_isChanged = false;

/// Runs the rest of the body with SIGTSTP held back, so that the handler never sees half of a change.
class StopsHeld {
public:
    StopsHeld()
    {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTSTP);
        pthread_sigmask(SIG_BLOCK, &stop, &m_previous);
    }
    ~StopsHeld() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    StopsHeld(const StopsHeld&) = delete;
    StopsHeld& operator=(const StopsHeld&) = delete;

private:
    sigset_t m_previous;
};

/// Of a terminal: tcgetpgrp fails for one that is not the process's own, which has no foreground.
bool isForeground()
{
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground == -1 || foreground == getpgrp();
}

void stopWithTerminal(int)
{
    const int error = errno;
    termios current{};
    const bool restores = g_isChanged && isForeground() && tcgetattr(STDIN_FILENO, &current) == 0;
    if (restores)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);

    struct sigaction standard {};
    struct sigaction ours {};
    standard.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &standard, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    // Taken at once, and with its default action: the process stops here until it is continued.
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);

    // Continued in the background, the process would be stopped again by changing the mode.
    if (restores && isForeground())
        tcsetattr(STDIN_FILENO, TCSANOW, &current);
    errno = error;
}

} // namespace

TerminalMode::TerminalMode(const termios& saved, const termios& mode)
{
    const StopsHeld held;
    g_saved = saved;
    g_isChanged = true;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode);
}

TerminalMode::~TerminalMode()
{
    const StopsHeld held;
    if (vxIsTerminalForeground())
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    g_isChanged = false;
}

bool vxIsTerminalForeground()
{
    return isatty(STDIN_FILENO) && isForeground();
}

void vxStopWithTerminal()
{
    struct sigaction action {};
    action.sa_handler = stopWithTerminal;
    sigfillset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
}
