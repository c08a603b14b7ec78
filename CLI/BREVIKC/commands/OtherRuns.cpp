#include "BREVIKC/commands/OtherRuns.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/console/Print.h"
#include "core/ShownText.h"

#include <chrono>
#include <memory>
#include <optional>

namespace {

constexpr auto kQuietWait = std::chrono::seconds(1);

struct Wait {
    VXString archive;
    std::optional<std::chrono::steady_clock::time_point> since;
    bool told = false;
};

} // namespace

ChangeLock::Waiting waitingForOtherRun(const VXString& archive)
{
    auto wait = std::make_shared<Wait>(Wait{archive});
    return [wait] {
        stopIfAborted();
        const auto now = std::chrono::steady_clock::now();
        if (!wait->since)
            wait->since = now;
        if (wait->told || now - *wait->since < kQuietWait)
            return;
        wait->told = true;
        printFinishLine();
        printFormat(L"Waiting for another run that is changing archive: %1!s!\n", vxShownText(vxView(wait->archive)));
        printFlush();
    };
}
