/*
 * Turns signals into flags that the rest of the program polls; the termination handler itself ends
 * nothing.
 */
#include "BREVIKC/Signals.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/console/Print.h"
#include "core/TerminalMode.h"

#include <Arcavel/VXInterrupt.h>
#include <Arcavel/VXNetwork.h>

#include <cerrno>
#include <csignal>

namespace {

void onTermination(int signal)
{
    // The cause goes first, so that code which sees `g_abort` set by this handler can already
    // report why.
    noteStopSignal(signal);
    g_abort = true;
}

void onWindowChange(int)
{
    // The handler may run between a failed call and the reading of its `errno`.
    const int interrupted = errno;
    printResetMore(false);
    errno = interrupted;
}

void install(int signal, void (*handler)(int), int flags)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    // Blocks other signals while a handler runs, so that handlers do not nest within a thread.
    sigfillset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

bool isIgnored(int signal)
{
    struct sigaction action = {};
    return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

} // namespace

void installSignalHandlers()
{
    for (const int signal : {SIGHUP, SIGQUIT}) {
        // A run started under `nohup`, for instance, must survive the hang-up.
        if (!isIgnored(signal))
            install(signal, onTermination, 0);
    }
    for (const int signal : {SIGINT, SIGTERM, SIGABRT, SIGPIPE})
        install(signal, onTermination, 0);
    // Ctrl-Z stops the run as it stops other programs, and leaves the terminal as the shell expects it meanwhile.
    vxStopWithTerminal();
    // Unlike the signals above, a change of size must not break off a waiting read, hence
    // SA_RESTART.
    install(SIGWINCH, onWindowChange, SA_RESTART);
    vxSetNetworkInterrupt(&g_abort);
    vxSetInterrupt(&g_abort);
}
