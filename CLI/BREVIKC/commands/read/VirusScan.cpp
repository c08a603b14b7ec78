#include "BREVIKC/commands/read/VirusScan.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/ZipOptions.h"
#include "fs/FileSystem.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cwctype>

namespace {

constexpr std::size_t kMostArguments = 19;
constexpr std::wstring_view kPlaceholders[] = {L"\"%e\"", L"\"%E\"", L"%e", L"%E", L"%s"};

/// Cuts the template into words first, so that nothing in `target` can begin another argument or be replaced again.
std::vector<std::string> makeArguments(std::wstring_view text, const VXString& target)
{
    std::vector<std::string> arguments;
    VXString word;
    while (!text.empty()) {
        const auto* placeholder =
            std::ranges::find_if(kPlaceholders, [&](auto name) { return text.starts_with(name); });
        const bool isPlaceholder = placeholder != std::end(kPlaceholders);
        const bool isSpace = std::iswspace(text.front());
        if (!isSpace)
            word += isPlaceholder ? target.view() : text.substr(0, 1);
        text.remove_prefix(isPlaceholder ? placeholder->size() : 1);
        if ((isSpace || text.empty()) && !word.isEmpty())
            arguments.push_back(vxNarrow(std::exchange(word, {})));
    }
    return arguments;
}

/// The program's exit status; nothing when it could not be started or was killed.
std::optional<int> runAndWait(std::string program, std::vector<std::string> arguments)
{
    std::vector<char*> argv = {program.data()};
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    printFlush();
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return std::nullopt;
    int status = 0;
    if (TEMP_FAILURE_RETRY(waitpid(child, &status, 0)) != child || !WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

std::optional<int> runScanner(const ZipOptions& options, const VXString& folder)
{
    const VXCSTR program = options.getOptString(VX_OPT_SCAN_PROGRAM);
    const VXCSTR argumentTemplate = options.getOptString(VX_OPT_SCAN_ARGUMENTS);
    if (!program || !argumentTemplate)
        return std::nullopt;

    VXString target;
    try {
        g_pFileSystem->getFullPath(target, folder.isEmpty() ? L"." : folder.str());
    } catch (const VXException&) {
        return std::nullopt;
    }
    std::vector<std::string> arguments = makeArguments(argumentTemplate, target);
    if (arguments.size() > kMostArguments)
        return std::nullopt;
    return runAndWait(vxNarrow(program), std::move(arguments));
}

} // namespace

void virusScan(const ZipOptions& options, const VXString& folder)
{
    if (!options.isOptOn(VX_OPT_SCAN_PROGRAM))
        return;
    const std::optional<int> status = runScanner(options, folder);
    stopIfAborted();
    if (!status)
        return reportError(ERR_CANNOT_RUN_SCANNER);
    printFinishLine();
    printFormat(L"Anti-Virus Error Code %1!lu!\n", *status);
    if (*status != 0)
        reportError(ERR_VIRUS_DETECTED);
}
