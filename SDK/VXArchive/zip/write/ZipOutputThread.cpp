/*
 * Runs one worker that takes entries from a queue and writes them, while other threads push, wait
 * or report a failure. Both sides share a `State`, whose counts let `drain` wait and whose first
 * failure turns later entries into mere drops. The worker's closure holds its own reference to
 * that state, so it stays valid even when the owner is destroyed on the worker itself.
 */
#include "zip/write/ZipOutputThread.h"

#include "engine/CVXEventQueue.h"
#include "engine/WorkerThread.h"

#include <exception>

/// Shared with the thread, which may outlive its owner by a moment.
struct ZipOutputThread::State {
    void run(const Write& write)
    {
        for (ZipCreateItemDataPtr data; queue.pop(data);) {
            try {
                if (status == VX_S_OK)
                    write(*data);
            } catch (...) {
                fail(vxCurrentExceptionStatus(), std::current_exception());
            }
            // Released before it is counted, so that `drain` does not return while the worker
            // still holds the entry. This may destroy the owner of the thread, so it happens
            // outside the lock.
            data.reset();

            const std::lock_guard guard(lock);
            ++handled;
            progressed.notify_all();
        }
    }

    void fail(VXUINT32 failure, std::exception_ptr exception = nullptr)
    {
        const std::lock_guard guard(lock);
        VXUINT32 none = VX_S_OK;
        // Only the first failure is kept. One reported from outside brings no exception, and a
        // later one from the worker does not replace it.
        if (status.compare_exchange_strong(none, failure))
            first = std::move(exception);
    }

    CVXEventQueue<ZipCreateItemDataPtr, true> queue;
    std::atomic<VXUINT32> status = VX_S_OK;
    std::exception_ptr first; ///< what set `status`, where the thread met it

    std::mutex lock; ///< Guards the counts and `first`.
    std::condition_variable progressed;
    VXUINT64 pushed = 0;
    VXUINT64 handled = 0;
};

ZipOutputThread::ZipOutputThread(Write write)
    : m_state(std::make_shared<State>()),
      m_thread(vxStartWorkerThread([state = m_state, write = std::move(write)] { state->run(write); }))
{}

ZipOutputThread::~ZipOutputThread()
{
    m_state->queue.complete();
    // A thread cannot join itself; in any other case the destructor of `m_thread` waits for it.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
}

void ZipOutputThread::push(ZipCreateItemDataPtr data)
{
    // The worker may take the entry at once, but cannot count it as handled before it is counted
    // as pushed.
    const std::lock_guard guard(m_state->lock);
    m_state->queue.push(std::move(data));
    ++m_state->pushed;
}

VXUINT32 ZipOutputThread::drain()
{
    std::unique_lock guard(m_state->lock);
    // The target is fixed on entry: with 5 pushed and 3 handled, this waits for two more, even if
    // a sixth arrives meanwhile.
    m_state->progressed.wait(guard, [this, wanted = m_state->pushed] { return m_state->handled >= wanted; });
    return status();
}

void ZipOutputThread::fail(VXUINT32 status)
{
    m_state->fail(status);
}

void ZipOutputThread::raiseFailure() const
{
    std::exception_ptr first;
    {
        const std::lock_guard guard(m_state->lock);
        first = m_state->first;
    }
    try {
        // Only a `VXException` leaves as it was; another type, such as `std::bad_alloc`, ends up
        // as the status below.
        if (first)
            std::rethrow_exception(first);
    } catch (const VXException&) {
        throw;
    } catch (...) {
        // Anything else is raised as its status, as before.
    }
    vxRaise(status());
}

VXUINT32 ZipOutputThread::status() const
{
    return m_state->status;
}
