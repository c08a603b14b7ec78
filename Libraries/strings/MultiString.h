#pragma once

#include <Arcavel/VXTypes.h>

// A multi-string is a sequence of terminated texts that ends with an empty one. Its delimited form is one text in which
// `delimiter` separates them and is doubled where it stands for itself.
//
// Both functions return the characters that the result needs, terminators included, and only count when `out` is null.
// A null input or a 0 delimiter raises VX_E_INVALID_PARAMETER.

VXUINT32 vxMultiStringEncode(VXSTR out, VXCSTR multi, VXCHAR delimiter);
VXUINT32 vxMultiStringDecode(VXSTR out, VXCSTR delimited, VXCHAR delimiter);
