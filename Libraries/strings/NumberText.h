#pragma once

#include <Arcavel/VXString.h>

// A number's digits in `radix` (2 to 36): lower case, without leading zeros or grouping.

VXString vx_ui64tow(VXUINT64 value, int radix = 10);
/// A sign is written in radix 10 only; in any other the bits are read as unsigned.
VXString vx_i64tow(VXINT64 value, int radix = 10);

inline VXString vx_ui32tow(VXUINT32 value, int radix = 10)
{
    return vx_ui64tow(value, radix);
}
