#pragma once

#include <Arcavel/VXString.h>

// The stored form of secrets. It has no key: it hides them from a glance, and the file's mode protects them.

/// Masks each byte with its distance from the end, which is its own inverse. `out` may be `in`.
void xor_buff(LPCBYTE in, LPBYTE out, VXUINT32 length);

/// Fills `out` with the Base64 text of the masked characters, each four bytes and big-endian.
/// An empty text has no stored form and raises VX_E_INVALID_PARAMETER.
void vxScrambleString(VXBuffer& out, VXCSTR text);

/// Appends the characters of a stored form to `out`; none when `flags` hold VX_OPTIONS_POLICY.
void vxDescrambleString(VXString& out, const char* text, VXUINT32 flags);

/// Secret bytes that stay masked while they are held, and are stored so.
struct MaskedBytes {
    void assign(VXBytes plain);
    /// Leaves `plain` empty when no bytes are held.
    void reveal(VXBuffer& plain) const;

    VXSimpleSecureBuffer masked;
};
