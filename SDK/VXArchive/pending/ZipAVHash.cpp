/*
 * A weak fallback that raises VX_E_INVALID_PARAMETER until a strong definition is linked.
 */
#include <Arcavel/VXHash.h>

[[gnu::weak]] VXHashPtr vxCreateZipAVHash()
{
    vxRaise(VX_E_INVALID_PARAMETER, "the ZIP authenticity hash is not part of this build");
}
