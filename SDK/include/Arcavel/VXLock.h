#pragma once

#include <mutex>

/// The lock of an object that several threads reach (not recursive), and the guard that holds it for a scope.
using VXAutoCriticalSection = std::mutex;
using VXCriticalSection = std::lock_guard<VXAutoCriticalSection>;
