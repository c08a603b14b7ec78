#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

/// A blocking queue between threads, first in, first out or, without `Fifo`, last in, first out.
template <class T, bool Fifo>
class CVXEventQueue {
public:
    /// Accepted even after `complete` or `abort`.
    void push(T value)
    {
        const std::lock_guard guard(m_mutex);
        m_values.push_back(std::move(value));
        m_changed.notify_one();
    }

    /// Waits for a value. False once the queue is aborted, or complete and empty.
    bool pop(T& value)
    {
        std::unique_lock guard(m_mutex);
        m_changed.wait(guard, [this] { return m_aborted || m_complete || !m_values.empty(); });
        if (m_aborted || m_values.empty())
            return false;
        if constexpr (Fifo) {
            value = std::move(m_values.front());
            m_values.pop_front();
        } else {
            value = std::move(m_values.back());
            m_values.pop_back();
        }
        return true;
    }

    /// Nothing more will be pushed; what is queued is still handed out.
    void complete() { mark(m_complete); }
    /// Nothing more is handed out.
    void abort() { mark(m_aborted); }

    /// Empties the queue and opens it again.
    void reset()
    {
        const std::lock_guard guard(m_mutex);
        m_values.clear();
        m_aborted = false;
        m_complete = false;
    }

private:
    void mark(bool& state)
    {
        const std::lock_guard guard(m_mutex);
        state = true;
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<T> m_values;
    bool m_aborted = false;
    bool m_complete = false;
};
