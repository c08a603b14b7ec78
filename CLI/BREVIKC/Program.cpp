/*
 * Carries the process through one run: set-up, option parsing, one command, reporting and
 * clean-up. The session and the options live in globals that the steps in between work on, so
 * set-up comes first and their release last. A fatal error leaves the middle by an exception,
 * which is stopped here, so clean-up follows it too. The exit status is whatever the steps have
 * left in `g_exitCode`.
 */
#include "BREVIKC/Program.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/Signals.h"
#include "BREVIKC/commands/Dispatch.h"
#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/listeners/CertPassListener.h"
#include "BREVIKC/console/Banner.h"
#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/RemoteLog.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/CommandLine.h"
#include "BREVIKC/options/Configuration.h"
#include "BREVIKC/options/KeywordSearch.h"
#include "BREVIKC/options/ListFile.h"
#include "BREVIKC/options/ZipOptions.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXLocale.h>
#include <Arcavel/VXPrivateKey.h>

#include <unistd.h>

#include <chrono>

namespace {

/// The folder of the running program file, wherever the link or the search path led that it was started through.
VXString findProgramFolder(const char* startedAs)
{
    constexpr char kOwnFile[] = "/proc/self/exe";
    VXString path;
    // `startedAs` serves only when the entry under /proc cannot be reached.
    g_pFileSystem->getFullPath(path, VXString(access(kOwnFile, F_OK) == 0 ? kOwnFile : startedAs));
    path.truncate(path.lastIndexOf(L'/'));
    return path;
}

ZipOptions::PARSE_MODE chooseSyntax(std::string_view startedAs)
{
    // For "/usr/bin/pgp" the last slash is at 8, so the name starts at 9. Without a slash `rfind`
    // gives npos, which wraps to 0 when 1 is added, and the whole text is the name.
    const std::string_view name = startedAs.substr(startedAs.rfind('/') + 1);
    if (equalsIgnoreCase(name, "ebs"))
        return ZipOptions::PARSE_EBS;
    return equalsIgnoreCase(name, "pgp") ? ZipOptions::PARSE_PGP : ZipOptions::PARSE_ZIP;
}

void initProgram(const char* startedAs)
{
    vxInitLocale();
    installSignalHandlers();
    printInit();

    g_pSession = vxCreateSession();
    const VXString folder = findProgramFolder(startedAs);
    // A program that lies in the root folder, as "/brevikc", leaves an empty text here; the
    // library path below still becomes "/7z.so".
    if (!folder.isEmpty())
        g_pSession->setPath(folder, VX_SESSION_PATH_PROGRAM_FOLDER);
    g_pSession->setPath(folder + L"/7z.so", VX_SESSION_PATH_7Z_LIBRARY);

    // The options need the session and the listener needs the options, which fixes this order.
    g_pOptions = vxMake<ZipOptions>(g_pSession, chooseSyntax(startedAs));
    g_pSession->setKeyPasswordListener(vxMake<CertPassListener>(*g_pOptions));
}

void applyPriority(const ZipOptions& options)
{
    // `nice` adds to the present value: 10 given to a process at 5 makes 15.
    if (options.isOptionSpecified(OPT_PRIORITY)) {
        // Work at the old priority is better than none.
        [[maybe_unused]] const int priority = nice(static_cast<int>(options.getOptInt32(VX_OPT_PRIORITY)));
    }
}

void announceKeyRings(const ZipOptions& options)
{
    const auto announce = [](VXCSTR line, const VXString& ring) {
        if (ring.isEmpty())
            return false;
        printFormat(line, ring);
        if (!readSubOptionFile(ring, 1, true))
            failCommand(ERR_UNKNOWN_SUB_OPTION, ring);
        return true;
    };
    // Both calls are made before the test below; inside its `||` the second would be skipped
    // whenever there is a public key ring.
    const bool hasPublic = announce(L"* Using OpenPGP Public Key: %1!s!\n", options.pgpPublicKeyRing);
    const bool hasSecret = announce(L"* Using OpenPGP Secret Key: %1!s!\n", options.pgpSecretKeyRing);
    if (hasPublic || hasSecret)
        printNewLine();
}

void printElapsedTime(std::chrono::steady_clock::duration elapsed)
{
    using Hundredths = std::chrono::duration<VXINT64, std::centi>;
    // The cast drops what is below a hundredth: 3725.489 seconds print as 1:02:05.48.
    const std::chrono::hh_mm_ss time(std::chrono::duration_cast<Hundredths>(elapsed));
    printNewLine();
    printFormat(L"Elapsed time %1!lu!:%2!02lu!:%3!02lu!.%4!02lu!", time.hours().count(), time.minutes().count(),
                time.seconds().count(), time.subseconds().count());
    printNewLine();
}

void run(std::span<const char* const> argv)
{
    initProgram(argv.front());
    ZipOptions& options = *g_pOptions;

    CommandLine commandLine(options, argv);
    commandLine.preParseOptions();
    printInit2();
    getInput();
    logProcessStart(commandLine.getMaskedText());
    printBanner();
    commandLine.parseOptions();
    reportUnreadableSettings(options);
    applyPriority(options);
    announceKeyRings(options);

    const auto start = std::chrono::steady_clock::now();
    processCommand(options);
    reportDeferredError();
    // An error that has set the status already stands as the reason for the end, so an abort is
    // looked at only without one.
    if (!hasErrorStatus())
        stopIfAborted();

    if (options.elapsed && isDisplayed(DISPLAY_DETAIL))
        printElapsedTime(std::chrono::steady_clock::now() - start);
    if (!hasErrorStatus())
        printNewLine();
}

void cleanUp()
{
    // Still empty if set-up failed before the options were made.
    if (g_pOptions)
        logProcessEnd(g_exitCode);
    releaseInput();
    closeOutput();
    vxReleasePKCS11();
    // The options were built on the session, so they go before it.
    g_pOptions.release();
    g_pSession.release();
}

} // namespace

int runProgram(std::span<const char* const> argv)
{
    // `run` takes the first argument by `front`, which must not be called on an empty span.
    constexpr const char* kNameless[] = {"brevikc"};
    try {
        try {
            run(argv.empty() ? kNameless : argv);
        } catch (...) {
            // This handler takes RunEnded as well. What is thrown while it runs is past the inner
            // `try`, and only the outer one can catch it.
            reportUncaughtException();
        }
    } catch (const RunEnded&) {
        // The error has been reported, and has set the exit status.
    }
    cleanUp();
    return g_exitCode;
}
