#include "strings/NumberText.h"

#include <charconv>
#include <limits>

namespace {

template <class Integer>
VXString digitsOf(Integer value, int radix)
{
    char digits[std::numeric_limits<VXUINT64>::digits];
    char* end = std::to_chars(std::begin(digits), std::end(digits), value, radix).ptr;
    return VXString(std::wstring(digits, end));
}

} // namespace

VXString vx_ui64tow(VXUINT64 value, int radix)
{
    return digitsOf(value, radix);
}

VXString vx_i64tow(VXINT64 value, int radix)
{
    return radix == 10 ? digitsOf(value, radix) : digitsOf(static_cast<VXUINT64>(value), radix);
}
