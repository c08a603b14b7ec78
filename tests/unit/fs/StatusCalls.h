#pragma once

#include <functional>

/// Runs `work` on a thread of its own and returns how many status calls (stat, lstat, fstat, fstatat, statx) that
/// thread made, as the kernel counts them.
long countStatusCalls(const std::function<void()>& work);
