#pragma once

#include <Arcavel/VXTypes.h>

#include <span>
#include <string>

class VXBuffer;
class VXDate;
class VXString;

// The text forms of the values in XML files. A reader that returns false leaves its output untouched.
// Bytes are stored as Base64; see VXEncoding.h.

/// A keyword and the number that it stands for. Of several rows with one code, the first gives the written name.
struct NAME_CODE {
    const char* name;
    VXUINT32 code;
};

/// Compares without regard to ASCII case. A null name or output raises VX_E_INVALID_PARAMETER.
VXBOOL vxFindCodeByName(std::span<const NAME_CODE> table, const char* name, VXUINT32* code);
VXBOOL vxFindNameByCode(std::span<const NAME_CODE> table, VXUINT32 code, const char** name);

/// Reads decimal, octal behind "0" or hexadecimal behind "0x", up to the first other character. The letters a to f
/// are digits in every base, and values wrap. False for a null text.
VXBOOL vxReadUINT64(const char* text, VXUINT64& value);
VXBOOL vxReadUINT32(const char* text, VXUINT32& value);
VXBOOL vxReadUINT16(const char* text, VXUINT16& value);

/// Octal behind "0" for base 8, hexadecimal behind "0x" for base 16, and otherwise decimal.
std::string vxWriteUINT64(VXUINT64 value, int base);

/// A null text leaves `out` unset.
VXString& vxDecodeUTF8(VXString& out, const char* text);
/// An empty or null text zeroes whatever `out` holds, so that it reads as empty or null.
VXBuffer& vxEncodeUTF8(VXBuffer& out, VXCSTR text);

/// "2001-02-03 04:05:06", in UTC.
std::string vxWriteDate(const VXDate& date);
/// Takes the years 1900 to 9999. A null text raises VX_E_INVALID_PARAMETER.
VXBOOL vxReadDate(const char* text, VXDate& date);
