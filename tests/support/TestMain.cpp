#include <Arcavel/VXLocale.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    vxInitLocale();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
