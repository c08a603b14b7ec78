#include "BREVIKC/commands/OtherRuns.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ShownText.h"
#include "fs/FileSystem.h"
#include "options/CLISettings.h"

#include <Arcavel/VXFileException.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include <sys/stat.h>

namespace {

constexpr auto kQuietWait = std::chrono::seconds(1);

struct Wait {
    VXString archive;
    /// How long the run may wait in all, when it may not wait for ever.
    std::optional<std::chrono::seconds> limit;
    std::optional<std::chrono::steady_clock::time_point> since;
    bool told = false;
};

std::optional<std::chrono::seconds> waitLimit()
{
    if (!g_pOptions)
        return std::nullopt;
    const VXUINT32 seconds = g_pOptions->getOptInt32(VX_OPT_TIMEOUT);
    // The settings file holds a time-out whether or not one was stored, so only one other than the network's default
    // tells a stored one; that default would make long runs that wait their turn fail.
    const bool given = g_pOptions->isOptionSpecified(OPT_TIMEOUT) || seconds != CLISettings::kDefaultTimeout;
    return !given || seconds == 0 ? std::nullopt : std::optional(std::chrono::seconds(seconds));
}

/// Whether `name` is no regular file that is there, such as standard output, a device or a pipe. A link counts as
/// what it leads to.
bool isOtherThanRegularFile(const VXString& name)
{
    struct stat status {};
    return name == kStandardStream || (stat(vxNarrow(name).c_str(), &status) == 0 && !S_ISREG(status.st_mode));
}

} // namespace

ChangeLock::Waiting waitingForOtherRun(const VXString& archive)
{
    auto wait = std::make_shared<Wait>(Wait{archive, waitLimit()});
    return [wait] {
        stopIfAborted();
        const auto now = std::chrono::steady_clock::now();
        if (!wait->since)
            wait->since = now;
        if (wait->limit && now - *wait->since >= *wait->limit) {
            printFinishLine();
            failCommand(ERR_SHARE_VIOLATION, wait->archive);
        }
        if (wait->told || now - *wait->since < kQuietWait)
            return;
        wait->told = true;
        printFinishLine();
        printFormat(L"Waiting for another run that is changing archive: %1!s!\n", vxShownText(vxView(wait->archive)));
        printFlush();
    };
}

std::unique_ptr<ChangeLock> holdArchiveAgainstOtherRuns(const VXString& archive)
{
    try {
        return ChangeLock::acquire(archive, waitingForOtherRun(archive));
    } catch (const VXFileException& failure) {
        const VXString& file = failure.getFileName();
        // The archive itself is named when there is none and none can be made beside it.
        const MessageId error = file == archive && !entryExists(archive) ? ERR_CANNOT_CREATE_ARCHIVE : ERR_CANNOT_OPEN;
        const VXString reason(std::strerror(static_cast<int>(failure.getSystemError())));
        failCommand(error, file + L" (" + reason + L")");
    }
}

std::unique_ptr<ChangeLock> holdWrittenFileAgainstOtherRuns(const VXString& file)
{
    if (isOtherThanRegularFile(file))
        return {};
    std::unique_ptr<ChangeLock> lock = holdArchiveAgainstOtherRuns(file);
    // The new file takes the name by a rename, which the folder allows or not; the user may be allowed that where the
    // file itself is not his to write, but what he asked for is to write the file. Nothing is opened to find out: a
    // program that is running may be replaced, but not opened for writing.
    if (const int refusal = FileSystem::refusalToReplace(file); refusal != 0)
        failCommand(ERR_CANNOT_OPEN_FOR_WRITE, file + L" (" + VXString(std::strerror(refusal)) + L")");
    return lock;
}
