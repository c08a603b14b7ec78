/*
 * Raises VX_E_CERT_OPEN_STORE unless a strong definition is linked in.
 */
#include <Arcavel/VXCertificateSearch.h>

[[gnu::weak]] VXCertificateSearchPtr vxCreateCertificateSearch(VXSession*, VXUINT32)
{
    vxRaise(VX_E_CERT_OPEN_STORE, "certificate stores are not part of this build");
}
