#include "StatusCalls.h"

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

constexpr long kStatusCalls[] = {
    SYS_fstat, SYS_newfstatat, SYS_statx,
#ifdef SYS_stat
    SYS_stat,  SYS_lstat,
#endif
};

/// Returns the descriptor on which the status calls of this thread are announced.
int watchThisThread()
{
    std::vector<sock_filter> code{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (const long call : kStatusCalls) {
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
        code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    }
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    return static_cast<int>(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

} // namespace

long countStatusCalls(const std::function<void()>& work)
{
    std::promise<int> watching;
    const std::jthread worker([&] {
        watching.set_value(watchThisThread());
        work();
    });
    pollfd calls{watching.get_future().get(), POLLIN, 0};
    EXPECT_GE(calls.fd, 0) << "the kernel does not let system calls be supervised";
    if (calls.fd < 0)
        return -1;

    // The descriptor hangs up when the watched thread has ended.
    long count = 0;
    while (poll(&calls, 1, -1) < 0 || (calls.revents & POLLIN)) {
        seccomp_notif request{};
        if (ioctl(calls.fd, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
            continue;
        ++count;
        seccomp_notif_resp answer{request.id, 0, 0, SECCOMP_USER_NOTIF_FLAG_CONTINUE};
        ioctl(calls.fd, SECCOMP_IOCTL_NOTIF_SEND, &answer);
    }
    close(calls.fd);
    return count;
}
