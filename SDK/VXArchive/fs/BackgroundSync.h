#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

/// Syncs a file that is still being written, on a thread of its own, so that the sync that must follow the last write
/// finds less left to wait for. It is only a head start: the writer still syncs at the end, and learns of a failed sync
/// here through `error`, because the kernel reports a failed write-back to one sync only.
/// The descriptor must stay open while this object lives. Its members are called by one thread, the writer.
class BackgroundSync {
public:
    explicit BackgroundSync(int descriptor);
    /// Does what `finish` does, dropping the error.
    ~BackgroundSync();
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    /// Starts a sync of all that was written so far, unless one is under way; never waits for the disk.
    void request();
    /// The errno of the first sync that has failed so far, or 0.
    int error();
    /// Waits for the sync under way and the one asked for, stops the thread and returns `error`.
    int finish();

private:
    void run(const std::stop_token& stop);

    const int m_descriptor;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    bool m_requested = false;
    int m_error = 0;
    std::jthread m_thread; ///< last, so that it starts after the members that it uses and stops before they go
};
