#include "SystemCalls.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const std::map<unsigned, FileCall> kWatchedCalls = {
    {SYS_write, FileCall::write},     {SYS_pwrite64, FileCall::write},     {SYS_ftruncate, FileCall::write},
    {SYS_fsync, FileCall::syncFile},  {SYS_fdatasync, FileCall::syncFile}, {SYS_renameat, FileCall::rename},
    {SYS_unlinkat, FileCall::remove},
#ifdef SYS_rename
    {SYS_rename, FileCall::rename},   {SYS_unlink, FileCall::remove},
#endif
};

/// Returns the descriptor on which the calls of this thread are announced.
int watchThisThread()
{
    std::vector<sock_filter> code{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (const auto& call : kWatchedCalls) {
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call.first, 0, 1));
        code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    }
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    return static_cast<int>(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

/// Nothing for a write to the terminal or a pipe, which the sanitizers make.
std::optional<FileCall> classify(const seccomp_data& data)
{
    const FileCall call = kWatchedCalls.at(data.nr);
    if (call == FileCall::rename || call == FileCall::remove)
        return call;
    struct stat status {};
    if (data.args[0] <= STDERR_FILENO || syscall(SYS_fstat, data.args[0], &status) != 0 || S_ISFIFO(status.st_mode))
        return std::nullopt;
    return S_ISDIR(status.st_mode) ? FileCall::syncFolder : call;
}

} // namespace

void runWithFileCalls(const std::function<void()>& work, const std::function<int(FileCall)>& decide)
{
    std::promise<int> watching;
    const std::jthread worker([&] {
        watching.set_value(watchThisThread());
        work();
    });
    pollfd calls{watching.get_future().get(), POLLIN, 0};
    ASSERT_GE(calls.fd, 0) << "the kernel does not let system calls be supervised";

    // The descriptor hangs up when the last watched thread has ended.
    while (poll(&calls, 1, -1) < 0 || (calls.revents & POLLIN)) {
        seccomp_notif request{};
        if (ioctl(calls.fd, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
            continue;
        const auto call = classify(request.data);
        seccomp_notif_resp answer{request.id, 0, call ? -decide(*call) : 0, 0};
        if (answer.error == 0)
            answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ioctl(calls.fd, SECCOMP_IOCTL_NOTIF_SEND, &answer);
    }
    close(calls.fd);
}
