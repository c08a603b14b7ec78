#include "CommandLineTest.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/console/Print.h"

#include <cstdlib>
#include <stdexcept>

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
