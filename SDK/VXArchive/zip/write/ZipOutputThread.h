#pragma once

#include "zip/write/ZipCreateItemData.h"

#include <functional>
#include <thread>

/// The thread that writes entries in the order in which they are handed to it. After the first failure it only drops
/// them. Thread-safe.
class ZipOutputThread {
public:
    using Write = std::function<void(ZipCreateItemData&)>;

    /// Raises `VX_E_FAIL` when the thread cannot be started.
    explicit ZipOutputThread(Write write);
    /// May run on the thread itself, when an entry held the last reference to the writer.
    ~ZipOutputThread();

    void push(ZipCreateItemDataPtr data);
    /// Waits until the entries pushed so far have been written or dropped, and returns `status`.
    VXUINT32 drain();
    /// Stops the writing with that status, unless it has failed already.
    void fail(VXUINT32 status);
    VXUINT32 status() const;
    /// Raises the failure that stopped the writing: as it was raised there, when it stopped the thread itself, so that
    /// a file's failure names the file and the system's cause.
    [[noreturn]] void raiseFailure() const;

private:
    struct State;

    const std::shared_ptr<State> m_state;
    std::jthread m_thread;
};
