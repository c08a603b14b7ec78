/*
 * Lets a test decide the outcome of chosen system calls through a seccomp filter with a listener
 * descriptor. The worker thread puts the filter on itself before it starts the work and passes the
 * descriptor through a promise to the caller, which answers each announced call until the
 * descriptor hangs up.
 */
#include "SystemCallWatch.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

/// Returns the descriptor on which the chosen calls of this thread are announced.
int watchThisThread(std::span<const long> calls)
{
    std::vector<sock_filter> code{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (const long call : calls) {
        // A match falls through to the notifying return; a mismatch skips that one instruction and
        // reaches the next comparison, or the final return that allows the call.
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
        code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    }
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    return static_cast<int>(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

} // namespace

void superviseSystemCalls(std::span<const long> calls, const std::function<void()>& work,
                          const std::function<int(const seccomp_data&)>& decide)
{
    std::promise<int> watching;
    const std::jthread worker([&] {
        watching.set_value(watchThisThread(calls));
        work();
    });
    pollfd announced{watching.get_future().get(), POLLIN, 0};
    ASSERT_GE(announced.fd, 0) << "the kernel does not let system calls be supervised";

    // The descriptor hangs up when the last watched thread has ended.
    while (poll(&announced, 1, -1) < 0 || (announced.revents & POLLIN)) {
        seccomp_notif request{};
        if (ioctl(announced.fd, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
            continue;
        // The kernel takes the error negated, so a decision of EACCES is sent as -EACCES. For 0
        // the continue flag is needed, or the call would be skipped and seem to return 0.
        seccomp_notif_resp answer{request.id, 0, -decide(request.data), 0};
        if (answer.error == 0)
            answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ioctl(announced.fd, SECCOMP_IOCTL_NOTIF_SEND, &answer);
    }
    close(announced.fd);
}
