/*
 * Blocks SIGPIPE for the calling thread, and on destruction takes a pending one away before the
 * former mask returns.
 */
#include "net/BrokenPipeGuard.h"

BrokenPipeGuard::BrokenPipeGuard()
{
    sigemptyset(&m_brokenPipe);
    sigaddset(&m_brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &m_brokenPipe, &m_previousMask);
}

BrokenPipeGuard::~BrokenPipeGuard()
{
    constexpr timespec kNoWait{};
    sigtimedwait(&m_brokenPipe, nullptr, &kNoWait);
    pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}
