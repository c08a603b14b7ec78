#pragma once

#include <functional>
#include <span>

struct seccomp_data;

/// Runs `work` on a thread of its own. The kernel holds back each call of that thread, or of one that it starts, whose
/// number is among `calls`, until `decide` has answered on the caller's thread: 0 to let it pass, or the `errno` to
/// fail with. Fails the test when the kernel does not let system calls be supervised.
void superviseSystemCalls(std::span<const long> calls, const std::function<void()>& work,
                          const std::function<int(const seccomp_data&)>& decide);
