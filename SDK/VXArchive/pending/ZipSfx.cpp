/*
 * Weak fallbacks for self-extractors; they raise VX_E_GENERAL, not the archive type error.
 */
#include <Arcavel/VXZipSfx.h>

[[gnu::weak]] VXPtr<VXZipSfxLibrary> vxCreateZipSfxLibrary(VXSession*, VXCSTR)
{
    vxRaise(VX_E_GENERAL, "self-extractors are not part of this build");
}

[[gnu::weak]] VXPtr<VXZipSfxOptions> vxCreateZipSfxOptions()
{
    vxRaise(VX_E_GENERAL, "self-extractors are not part of this build");
}
