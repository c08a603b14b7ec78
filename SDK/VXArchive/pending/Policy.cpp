/*
 * Raises VX_E_GENERAL unless a strong definition is linked in.
 */
#include <Arcavel/VXPolicyData.h>

[[gnu::weak]] VXPtr<VXPolicyData> vxCreatePolicyData(VXSession*, VX_OPTION_TYPE)
{
    vxRaise(VX_E_GENERAL, "administrator policies are not part of this build");
}
