/*
 * Counts status calls by having superviseSystemCalls watch those listed while the work runs, with
 * a handler that adds one per call.
 */
#include "StatusCalls.h"

#include "support/SystemCallWatch.h"

#include <sys/syscall.h>

namespace {

constexpr long kStatusCalls[] = {
    SYS_fstat, SYS_newfstatat, SYS_statx,
#ifdef SYS_stat
    SYS_stat,  SYS_lstat,
#endif
};

} // namespace

long countStatusCalls(const std::function<void()>& work)
{
    long count = 0;
    superviseSystemCalls(kStatusCalls, work, [&](const seccomp_data&) {
        ++count;
        return 0;
    });
    return count;
}
