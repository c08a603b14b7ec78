#include "Sample.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <latch>
#include <thread>
#include <vector>

namespace {

bool sampleIsLoaded()
{
    return dlopen("libvxsample.so", RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

// Each test calls a function of its own, so that every one of them goes through the binding.

TEST(LazyLibraryTest, OpensTheLibraryAtTheFirstCall)
{
    // In a fresh process, because another test may have opened it already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto firstCall = [] {
        const bool before = sampleIsLoaded();
        const long sum = vxSampleIntegers(1, 2, 3, 4, 5, 6, 7, 8);
        _exit(before || !sampleIsLoaded() || sum != 204);
    };
    EXPECT_EXIT(firstCall(), testing::ExitedWithCode(0), "");
}

TEST(LazyLibraryTest, TheFirstCallPassesEveryArgumentRegister)
{
    EXPECT_EQ(vxSampleIntegers(-1, 10, 100, 1000, 10000, 100000, 1000000, 10000000), 87654319);
    EXPECT_EQ(vxSampleIntegers(1, 1, 1, 1, 1, 1, 1, 1), 36);
}

TEST(LazyLibraryTest, TheFirstCallPassesVectorRegisters)
{
    EXPECT_EQ(vxSampleFloats(3, 0.5, 0.25, 1, 2, 4, 8, 16, 32), 3 * (0.5 + 0.5 + 3 + 8 + 20 + 48 + 112 + 256));
}

TEST(LazyLibraryTest, TheFirstCallPassesVariadicArguments)
{
    // The caller counts the vector registers that it used in %al, which the binding must keep.
    EXPECT_EQ(vxSampleVariadic(9, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.5), 40.5);
}

TEST(LazyLibraryTest, ThreadsThatRaceToTheFirstCallAllArrive)
{
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<int> calls(kThreads);
    std::vector<std::jthread> threads;
    for (int& call : calls)
        threads.emplace_back([&] {
            start.arrive_and_wait();
            call = vxSampleCall();
        });
    threads.clear();
    std::sort(calls.begin(), calls.end());
    for (int index = 0; index < kThreads; ++index)
        EXPECT_EQ(calls[index], index + 1);
}

TEST(LazyLibraryTest, AMissingLibraryStopsTheProgramAsTheLoaderWould)
{
    EXPECT_EXIT(vxAbsent(), testing::ExitedWithCode(127),
                "^[^:]+: error while loading shared libraries: libvxabsent.so: cannot open shared object file");
}

TEST(LazyLibraryTest, AMissingFunctionStopsTheProgramAsTheLoaderWould)
{
    EXPECT_EXIT(vxNewer(), testing::ExitedWithCode(127), "^[^:]+: symbol lookup error: .*undefined symbol: vxNewer");
}

} // namespace
