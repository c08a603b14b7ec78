/*
 * Runs fdatasync on a worker thread that sleeps until a request or a stop wakes it; the mutex
 * guards the request flag and the first error.
 */
#include "fs/BackgroundSync.h"

#include <cerrno>

#include <unistd.h>

BackgroundSync::BackgroundSync(int descriptor)
    : m_descriptor(descriptor), m_thread([this](const std::stop_token& stop) { run(stop); })
{}

BackgroundSync::~BackgroundSync()
{
    finish();
}

int BackgroundSync::finish()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
    return error();
}

void BackgroundSync::request()
{
    {
        const std::lock_guard lock(m_mutex);
        m_requested = true;
    }
    m_wake.notify_one();
}

int BackgroundSync::error()
{
    const std::lock_guard lock(m_mutex);
    return m_error;
}

void BackgroundSync::run(const std::stop_token& stop)
{
    std::unique_lock lock(m_mutex);
    // A sync that was asked for before the stop is still done.
    while (m_wake.wait(lock, stop, [this] { return m_requested; })) {
        // Cleared before syncing, so a request made meanwhile brings another round, and several
        // made meanwhile bring just one.
        m_requested = false;
        // Unlocked so that request and error need not wait for the disk.
        lock.unlock();
        const int error = fdatasync(m_descriptor) == 0 ? 0 : errno;
        lock.lock();
        if (!m_error)
            m_error = error;
    }
}
