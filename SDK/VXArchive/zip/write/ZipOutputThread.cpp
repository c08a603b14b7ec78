#include "zip/write/ZipOutputThread.h"

#include "engine/CVXEventQueue.h"
#include "engine/WorkerThread.h"

/// Shared with the thread, which may outlive its owner by a moment.
struct ZipOutputThread::State {
    void run(const Write& write)
    {
        for (ZipCreateItemDataPtr data; queue.pop(data);) {
            try {
                if (status == VX_S_OK)
                    write(*data);
            } catch (...) {
                fail(vxCurrentExceptionStatus());
            }
            data.reset();

            const std::lock_guard guard(lock);
            ++handled;
            progressed.notify_all();
        }
    }

    void fail(VXUINT32 failure)
    {
        VXUINT32 none = VX_S_OK;
        status.compare_exchange_strong(none, failure);
    }

    CVXEventQueue<ZipCreateItemDataPtr, true> queue;
    std::atomic<VXUINT32> status = VX_S_OK;

    std::mutex lock; ///< Guards the counts.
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
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
}

void ZipOutputThread::push(ZipCreateItemDataPtr data)
{
    const std::lock_guard guard(m_state->lock);
    m_state->queue.push(std::move(data));
    ++m_state->pushed;
}

VXUINT32 ZipOutputThread::drain()
{
    std::unique_lock guard(m_state->lock);
    m_state->progressed.wait(guard, [this, wanted = m_state->pushed] { return m_state->handled >= wanted; });
    return status();
}

void ZipOutputThread::fail(VXUINT32 status)
{
    m_state->fail(status);
}

VXUINT32 ZipOutputThread::status() const
{
    return m_state->status;
}
