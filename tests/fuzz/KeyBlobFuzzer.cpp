#include "FuzzFolder.h"
#include "crypto/KeyImport.h"
#include "crypto/SessionKeyFormats.h"
#include "crypto/SignatureFormats.h"

#include <Arcavel/VXCryptoProvider.h>
#include <Arcavel/VXDataTransform.h>
#include <Arcavel/VXHash.h>
#include <Arcavel/VXOpenPGPKey.h>
#include <Arcavel/VXSession.h>

#include <openssl/rsa.h>

namespace {

constexpr VXUINT32 kPGP = VXKeyPair::IMPORT_EXPORT_PGP;

/// One key for all inputs: making it takes far longer than a run.
struct Fixture {
    const VXPtr<VXSession> session = vxStartFuzzing();
    const VXCryptoProvider& provider = vxGetCryptoProvider(session);
    // Made through the provider first, so that OpenSSL is started as the programs start it.
    const VXHashPtr hash = provider.createHash(VX_HASH_ALG_SHA256);
    const VXPtr<PublicPrivateKeyOpenSSL> rsa = PublicPrivateKeyOpenSSL::create(EVP_PKEY_Auto(EVP_RSA_gen(1024)));
};

template <class Work>
void attempt(Work work)
{
    try {
        work();
    } catch (const VXException&) {
        // Refusing the input is a proper outcome.
    }
}

} // namespace

/// Takes the input as key numbers, as a signature in every layout, and as a wrapped session key.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Fixture fixture;
    const VXBytes input(data, size);

    VXBuffer converted;
    vxPGP2DER_DSA(input, converted);
    vxDER2PGP_DSA(input, converted);
    vxPGP2CNG_DSA(input, converted, true);
    vxCNG2PGP_DSA(input, converted);
    for (const VXBOOL littleEndian : {true, false}) {
        vxCAPI2DER_DSA(input, converted, littleEndian);
        vxDER2CAPI_DSA(input, converted, littleEndian);
    }

    for (const VXBYTE algorithm : {VX_PGP_KEY_RSA, VX_PGP_KEY_DSA, VX_PGP_KEY_ELGAMAL})
        attempt([&] { vxCreatePublicKeyOpenSSL_PGP(algorithm, input); });
    attempt([&] { vxCreatePublicKey(VXKeyPair::PUBLIC_KEY_RSA, input); });

    for (const VXUINT32 flags : {0U, kPGP, VXKeyPair::SIGN_VERIFY_PSS})
        attempt([&] { fixture.rsa->verifyHash(fixture.session, fixture.hash, input, flags); });
    attempt([&] { fixture.rsa->importKey(fixture.session, input, 0); });
    attempt([&] { fixture.rsa->importKey(fixture.session, input, VXKeyPair::IMPORT_EXPORT_OAEP); });
    attempt([&] { importKeyPGP(fixture.provider, *fixture.rsa->createPrivateTransform(kPGP), input); });
    return 0;
}
