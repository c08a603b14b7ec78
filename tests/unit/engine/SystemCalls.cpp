#include "SystemCalls.h"

#include "support/SystemCallWatch.h"

#include <map>
#include <optional>
#include <vector>

#include <linux/seccomp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const std::map<long, FileCall> kWatchedCalls = {
    {SYS_write, FileCall::write},     {SYS_pwrite64, FileCall::write},     {SYS_ftruncate, FileCall::write},
    {SYS_fsync, FileCall::syncFile},  {SYS_fdatasync, FileCall::syncFile}, {SYS_renameat, FileCall::rename},
    {SYS_unlinkat, FileCall::remove},
#ifdef SYS_rename
    {SYS_rename, FileCall::rename},   {SYS_unlink, FileCall::remove},
#endif
};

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
    std::vector<long> calls;
    for (const auto& watched : kWatchedCalls)
        calls.push_back(watched.first);
    superviseSystemCalls(calls, work, [&](const seccomp_data& data) {
        const auto call = classify(data);
        return call ? decide(*call) : 0;
    });
}
