#include "FuzzFolder.h"
#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXLocale.h>
#include <Arcavel/VXSession.h>

/// Reads the input as a certificate file, and asks each certificate for what listings and archives show of it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const VXPtr<VXSession> session = vxStartFuzzing();
    try {
        const VXCertificateStorePtr store = vxCreateCertificate(session, {data, size});
        for (const VXCertificatePtr& certificate : store->getCertificates()) {
            for (const VXUINT32 selector : {VX_CERT_DISPLAY_NAME, VX_CERT_SUBJECT, VX_CERT_ISSUER, VX_CERT_SERIAL_TEXT,
                                            VX_CERT_EMAIL, VX_CERT_KEY_ID, VX_CERT_KEY_USAGE, VX_CERT_KEY_ROLES})
                certificate->text(selector);
            certificate->getFlags();
        }
        store->saveToBuffer();
    } catch (const VXException&) {
        // Refusing the input is a proper outcome.
    }
    return 0;
}
