#pragma once

#include <Arcavel/VXBuffer.h>

// Conversion between wide and 8-bit text. All of it is thread-safe.
//
// The code page is VX_CP_ANSI, VX_CP_OEM or VX_CP_UTF8; another raises VX_E_INVALID_PARAMETER. In the C locale, whose
// code set cannot name any non-ASCII file, the first two mean UTF-8 too. What cannot be converted becomes "?", and a
// 0 character ends the text. A null or empty text leaves `out` empty and gives null.

/// Adopts the user's locale, once, and tells whether its code set is UTF-8. Conversions before this call raise
/// VX_E_NOT_INITIALIZED. Ends the process when the code set cannot be converted to and from UTF-8.
VXBOOL vxInitLocale();

/// Fills `out` with terminated 8-bit text and returns it. `outLength`, when given, gets the length in bytes. The room
/// that `out` has already is used again.
const char* vxUnicode2Code(VXBuffer& out, VXCSTR text, VXUINT32 length = VX_NPOS, VXUINT32* outLength = nullptr,
                           VXUINT32 codePage = VX_CP_ANSI);

/// Fills `out` with terminated wide text and returns it.
VXSTR vxCode2Unicode(VXBuffer& out, const char* text, VXUINT32 length = VX_NPOS, VXUINT32 codePage = VX_CP_ANSI);
