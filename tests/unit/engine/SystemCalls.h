#pragma once

#include <functional>

enum class FileCall {
    write,
    syncFile,
    syncFolder,
    rename,
    remove,
};

/// Runs `work` on a thread of its own. The kernel holds back each call by which that thread, or one that it starts,
/// changes a file, until `decide` has answered on the caller's thread: 0 to let it pass, or the `errno` to fail with.
void runWithFileCalls(const std::function<void()>& work, const std::function<int(FileCall)>& decide);
