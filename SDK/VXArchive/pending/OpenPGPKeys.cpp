/*
 * Reading and creating OpenPGP keys both raise VX_E_CRYPTO_NO_ALGORITHM until strong definitions
 * are linked in their place.
 */
#include <Arcavel/VXOpenPGPKey.h>

[[gnu::weak]] VXCertificateList vxReadOpenPGPKeys(VXSession*, VXBytes, VXCSTR)
{
    vxRaise(VX_E_CRYPTO_NO_ALGORITHM, "OpenPGP keys are not part of this build");
}

[[gnu::weak]] VXCertificatePtr vxCreateOpenPGPKey(VXSession*, const VXOpenPGPKeyFields&)
{
    vxRaise(VX_E_CRYPTO_NO_ALGORITHM, "OpenPGP keys are not part of this build");
}
