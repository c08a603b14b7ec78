#pragma once

#include <Arcavel/VXCryptoProvider.h>

/// Fills `out` by PBKDF2. A short salt, or no iterations, is an invalid parameter.
void vxRunPBKDF2(VXMutableBytes out, VXBytes password, const VXKeyDerivation& derivation);

/// CryptoAPI expands the digest for an AES-128 key even though SHA-1 alone would be long enough.
constexpr VXBOOL vxAlwaysExpandsKey(VXUINT32 alg)
{
    return alg == VX_ENCRYPT_METHOD_AES128;
}
