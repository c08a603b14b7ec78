#include "FuzzFolder.h"
#include <Arcavel/VXCertificate.h>
#include <Arcavel/VXKeyPair.h>
#include <Arcavel/VXLocale.h>
#include <Arcavel/VXOpenPGPKey.h>
#include <Arcavel/VXSession.h>

/// Reads the input as an OpenPGP key ring, asks each key for what listings show of it, and opens its secret part with
/// the passphrase "pw".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const VXPtr<VXSession> session = vxStartFuzzing();
    try {
        for (const VXCertificatePtr& key : vxReadOpenPGPKeys(session, {data, size}, nullptr)) {
            for (const VXUINT32 selector : {VX_CERT_DISPLAY_NAME, VX_CERT_SUBJECT, VX_CERT_COMMON_NAME, VX_CERT_EMAIL,
                                            VX_CERT_KEY_ID, VX_CERT_KEY_USAGE, VX_CERT_KEY_BITS, VX_CERT_THUMBPRINT})
                key->text(selector);
            key->check();
            key->getFlags();
            if (key->hasPrivateKey()) {
                try {
                    key->getKeyPair().getPrivateKey(session, L"pw");
                } catch (const VXException&) {
                }
            }
        }
    } catch (const VXException&) {
        // Refusing the input is a proper outcome.
    }
    return 0;
}
