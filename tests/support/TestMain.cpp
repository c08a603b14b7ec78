/*
 * Fixes locale and time zone before the library and GoogleTest start, then runs the tests.
 */
#include <Arcavel/VXLocale.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    const char* locale = std::getenv("VX_TEST_LOCALE");
    setenv("LC_ALL", locale ? locale : "C.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    vxInitLocale();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
