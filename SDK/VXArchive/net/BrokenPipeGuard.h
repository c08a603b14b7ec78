#pragma once

#include <csignal>

/// Swallows the SIGPIPE of this thread's writes for as long as it lives. TLS and LDAP libraries write to their sockets
/// without asking for the signal to be left out, and a server that hangs up must not end the whole run.
class BrokenPipeGuard {
public:
    BrokenPipeGuard();
    BrokenPipeGuard(const BrokenPipeGuard&) = delete;
    BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;
    ~BrokenPipeGuard();

private:
    sigset_t m_brokenPipe;
    sigset_t m_previousMask;
};
