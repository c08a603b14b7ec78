#include "CommandLineTest.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/commands/Protection.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/console/Print.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include <unistd.h>

namespace {

/// Ends the process with the status that the outermost handler leaves after an exception that nobody foresaw.
[[noreturn]] void failUnforeseen(int statusBefore)
{
    g_exitCode = statusBefore;
    try {
        try {
            throw std::logic_error("unforeseen");
        } catch (...) {
            reportUncaughtException();
        }
    } catch (const RunEnded&) {
        // As the run itself would end.
    }
    printFlush();
    std::_Exit(g_exitCode);
}

/// Ends the process with the status that the answer `typed` to the passphrase question leaves; the input ends after it.
[[noreturn]] void answerPassphraseQuestion(std::string_view typed)
{
    try {
        int ends[2];
        if (pipe(ends) != 0 || write(ends[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()) ||
            close(ends[1]) != 0 || dup2(ends[0], STDIN_FILENO) < 0)
            std::_Exit(EXIT_FAILURE);
        ZipFile zip(*g_pOptions);
        zip.initialize(parseName(*g_pOptions, g_pOptions->archiveName));
        zip.openArchive();
        checkPassword(zip);
    } catch (const RunEnded&) {
        // As the run itself would end.
    }
    printFlush();
    std::_Exit(g_exitCode);
}

} // namespace

using Failures = CommandLineTest;

// An error ends the process, and with it the run's global state, so each case runs in a process of its own.
TEST_F(Failures, AnUnforeseenExceptionNeverEndsTheRunAsASuccess)
{
    parse("-add a.zip f");
    EXPECT_EXIT(failUnforeseen(0), testing::ExitedWithCode(14), R"(\(E14\).*a\.zip)");
    EXPECT_EXIT(failUnforeseen(1), testing::ExitedWithCode(14), "");
    EXPECT_EXIT(failUnforeseen(16), testing::ExitedWithCode(16), "");
    parse("-view a.zip");
    EXPECT_EXIT(failUnforeseen(0), testing::ExitedWithCode(158), R"(\(E158\))");
}

TEST_F(Failures, AnEmptyPassphraseWritesNoArchiveThatThePolicyWantsEncrypted)
{
    const auto lockEncryption = [](ZipOptions& options) { options.policyLockFlags = VX_LOCK_ENCRYPT; };
    run("brevikc -add -pass %/a.zip", lockEncryption);
    EXPECT_EXIT(answerPassphraseQuestion("\n"), testing::ExitedWithCode(89), R"(\(E89\))");
    run("brevikc -add -pass %/a.zip");
    EXPECT_EXIT(answerPassphraseQuestion("\n"), testing::ExitedWithCode(1), "Warning! Empty passphrase");
    // The end of the input is no answer at all.
    EXPECT_EXIT(answerPassphraseQuestion(""), testing::ExitedWithCode(255), R"(\(E255\))");
}
