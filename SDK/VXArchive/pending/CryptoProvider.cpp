/*
 * Weak fallbacks without cryptography: asking for the provider raises, and both FIPS functions
 * return false.
 */
#include <Arcavel/VXCryptoProvider.h>

[[gnu::weak]] VXCryptoProviderPtr vxGetDefaultProvider()
{
    vxRaise(VX_E_CRYPTO_NO_ALGORITHM, "cryptography is not part of this build");
}

[[gnu::weak]] VXBOOL vxEnterFIPS()
{
    return false;
}

[[gnu::weak]] VXBOOL vxIsFIPS()
{
    return false;
}
