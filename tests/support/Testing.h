#pragma once

#include <Arcavel/VXException.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// What every unit test needs. Binary data are held in std::string, which GoogleTest compares and prints well.

void PrintTo(const VXString& text, std::ostream* out);

/// The status that `work` raises, or VX_S_OK.
template <class Work>
VXUINT32 statusOf(Work&& work)
{
    try {
        work();
    } catch (const VXException& exception) {
        return exception.getStatus();
    }
    return VX_S_OK;
}

#define EXPECT_RAISES(status, ...) EXPECT_EQ(statusOf([&] { __VA_ARGS__; }), VXUINT32{status})

VXBytes bytesOf(std::string_view data);
std::string stringOf(VXBytes bytes);
std::string toHex(VXBytes bytes);
std::string toHex(std::string_view data);
/// Blanks between the bytes are ignored.
std::string fromHex(std::string_view hex);

/// Bytes that do not compress, and words in lines that do; the same for the same seed.
std::string randomBytes(std::size_t size, unsigned seed = 1);
std::string randomText(std::size_t size, unsigned seed = 1);
