#pragma once

#include <Arcavel/VXTypes.h>

// Bounded copies into fixed arrays. They return 0, EINVAL or ERANGE, and set errno to the same on failure. Sizes count
// characters. A `count` of VX_NPOS takes as much as fits; any other that does not fit empties the target.

int vxstrncpy_s(char* target, VXUINT32 targetSize, const char* source, VXUINT32 count);
int vxwcsncpy_s(VXSTR target, VXUINT32 targetSize, VXCSTR source, VXUINT32 count);
int vxstrncat_s(char* target, VXUINT32 targetSize, const char* source, VXUINT32 count);
int vxstrcpy_s(char* target, VXUINT32 targetSize, const char* source);
int vxstrcat_s(char* target, VXUINT32 targetSize, const char* source);

/// The length of a text that may be null or unterminated, at most `max`.
VXUINT32 vxstrnlen_s(const char* text, VXUINT32 max);
VXUINT32 vxwcsnlen_s(VXCSTR text, VXUINT32 max);

// Case by the current locale, changed in place.
char* strupr(char* text);
VXSTR wcsupr(VXSTR text);
VXSTR wcslwr(VXSTR text);

/// Compare without regard to case and give -1, 0 or 1.
int wcsicmp(VXCSTR a, VXCSTR b);
int wcsnicmp(VXCSTR a, VXCSTR b, std::size_t count);
