#pragma once

#include <csignal>

#include <pthread.h>

/// Holds back, for its lifetime, the signals that another process or the terminal sends (not those that an error of
/// the thread itself raises, nor SIGPIPE, which a write to a closed pipe raises in the writer). A thread started
/// meanwhile inherits the mask, so that there is no moment at which it could take such a signal from the main thread.
class AsynchronousSignalsHeld {
public:
    AsynchronousSignalsHeld()
    {
        sigset_t asynchronous;
        sigfillset(&asynchronous);
        for (const int signal : {SIGILL, SIGTRAP, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGSYS, SIGPIPE})
            sigdelset(&asynchronous, signal);
        pthread_sigmask(SIG_BLOCK, &asynchronous, &m_previous);
    }
    ~AsynchronousSignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }

    AsynchronousSignalsHeld(const AsynchronousSignalsHeld&) = delete;
    AsynchronousSignalsHeld& operator=(const AsynchronousSignalsHeld&) = delete;

private:
    sigset_t m_previous;
};
