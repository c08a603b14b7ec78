#include <gtest/gtest.h>

// Outside an unnamed namespace, so that the compiler cannot know every class that derives from Shape, and cannot
// prove that the call below reaches a pure function (which it would then drop as unreachable).
namespace pure_virtual_test {

struct Shape;
// Read back through a volatile, so that the compiler cannot tell which object it calls, nor call it directly.
Shape* volatile g_building = nullptr;

struct Shape {
    Shape()
    {
        g_building = this;
        g_building->area();
    }
    virtual ~Shape() = default;
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;
    virtual int area() = 0;
};

struct Square final : Shape {
    int area() override { return 4; }
};

} // namespace pure_virtual_test

namespace {

TEST(PureVirtual, CallStopsTheProgramWithItsMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH({ const pure_virtual_test::Square square; }, "^pure virtual method called\n");
}

} // namespace
