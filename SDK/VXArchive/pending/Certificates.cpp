/*
 * Weak definitions of the certificate store factories, which all raise VX_E_CERT_OPEN_STORE. The
 * linker prefers a strong definition of the same function wherever one is linked in, separately
 * for each factory.
 */
#include <Arcavel/VXCertificateLdap.h>
#include <Arcavel/VXCertificateSearch.h>

// Expands to a whole function body, braces included, so it follows the parameter list directly and
// takes no semicolon.
#define VX_UNAVAILABLE                                                                                                 \
    {                                                                                                                  \
        vxRaise(VX_E_CERT_OPEN_STORE, "certificate stores are not part of this build");                                \
    }

// The arguments are unnamed because none is looked at: the call raises whatever is passed.
[[gnu::weak]] VXCertificateStorePtr vxCreateCertificateStore(VXSession*, VXUINT32, VXCSTR) VX_UNAVAILABLE
    [[gnu::weak]] VXCertificateStorePtr
    vxCreateCertificateMemStore(VXSession*, VXCertificateStore*, VXUINT32) VX_UNAVAILABLE
    [[gnu::weak]] VXCertificateStorePtr vxCreateCertificate(VXSession*, VXBytes, VXBytes, VXCSTR) VX_UNAVAILABLE
    [[gnu::weak]] VXCertificateStorePtr vxCreateCertificateFromFile(VXSession*, VXCSTR, VXCSTR) VX_UNAVAILABLE
    [[gnu::weak]] VXCertificateStorePtr vxCreateStoreCollection(VXSession*) VX_UNAVAILABLE
    [[gnu::weak]] VXCertificateStorePtr vxCreateDatabaseStore(VXSession*, VXUINT32) VX_UNAVAILABLE
    [[gnu::weak]] VXCertificateStorePtr vxCreateKeyRingStore(VXSession*, VXStream*) VX_UNAVAILABLE
    [[gnu::weak]] VXPtr<VXObject> vxCreateTrustStore(const VXCertificateStore*,
                                                     const VXCertificateStore*) VX_UNAVAILABLE
    [[gnu::weak]] VXCertificateLdapPtr vxCreateCertificateLdap(VXSession*) VX_UNAVAILABLE
