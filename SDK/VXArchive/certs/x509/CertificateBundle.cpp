/*
 * Turns bytes into certificates and CRLs, and back. Decoding first guesses whether the bytes are
 * an OpenPGP key; if not, or if reading them as one yields nothing, an X.509 decoder takes over,
 * which gathers what it reads and hands it out as one bundle at the end. Encoding puts X.509
 * certificates and CRLs into a PKCS #7 container.
 */
#include "certs/x509/CertificateBundle.h"

#include "certs/x509/X509CRLOpenSSL.h"
#include "certs/x509/X509CertOpenSSL.h"
#include "certs/x509/X509Decoder.h"

#include <Arcavel/VXOpenPGPKey.h>

#include <openssl/pkcs7.h>

#include <algorithm>

namespace {

bool looksLikeOpenPGP(VXBytes data)
{
    // A key begins with a secret-key or public-key packet, in the old or the new header format.
    constexpr VXBYTE kFirstBytes[] = {0x94, 0x95, 0x96, 0x98, 0x99, 0x9A, 0xC5, 0xC6};
    // A false match costs one failed attempt, since decode then tries X.509. `data` must not be
    // empty, as front() reads its first byte; decode checks that before it calls.
    return std::ranges::count(kFirstBytes, data.front()) || vxContainsText(data, " KEY BLOCK-----");
}

std::optional<CertificateBundle> decodeOpenPGP(VXSession* session, VXBytes data, VXCSTR label)
{
    try {
        if (VXCertificateList keys = vxReadOpenPGPKeys(session, data, label); !keys.empty())
            return CertificateBundle{std::move(keys)};
    } catch (const VXException& failure) {
        // Other failures only mean that the guess was wrong. Running out of memory says nothing
        // about the format, so it must not end in a second attempt.
        if (failure.getStatus() == VX_E_OUT_OF_MEMORY)
            throw;
    }
    return std::nullopt;
}

std::optional<CertificateBundle> decodeX509(X509Decoder& decoder, VXBytes data, VXBytes key)
{
    // A key equal to `data` counts as none: it is then looked for in `data` itself, and only if
    // the PEM text announces one.
    const bool separateKey = !key.empty() && !std::ranges::equal(key, data);
    if (!decoder.read(data))
        return std::nullopt;
    if ((separateKey || vxContainsText(data, "PRIVATE KEY-----")) && !decoder.readKey(separateKey ? key : data))
        return std::nullopt;
    CertificateBundle bundle = decoder.finish();
    // A separate key that belongs to none of the certificates fails the whole input, rather than
    // being dropped unnoticed.
    if (separateKey && std::ranges::none_of(bundle.certificates, &VXCertificate::hasPrivateKey))
        return std::nullopt;
    return bundle;
}

} // namespace

VXBuffer CertificateBundle::encodePKCS7() const
{
    vxInitOpenSSL();
    const auto bundle = vxOwn<AutoClose<PKCS7, PKCS7_free>>(PKCS7_new());
    // The type must be set first: OpenSSL refuses to add certificates or CRLs to a container that
    // has none.
    VX_CHECK_OPENSSL(PKCS7_set_type(bundle.get(), NID_pkcs7_signed), VX_E_CERT_SAVE_STORE);
    // There is no content, only its type.
    bundle->d.sign->contents->type = OBJ_nid2obj(NID_pkcs7_data);
    for (const VXCertificatePtr& certificate : certificates) {
        if (certificate->getType() == VX_CERT_TYPE_X509)
            VX_CHECK_OPENSSL(PKCS7_add_certificate(bundle.get(), X509CertOpenSSL::handleOf(certificate)),
                             VX_E_CERT_SAVE_STORE);
    }
    for (const VXCRLPtr& crl : crls)
        VX_CHECK_OPENSSL(PKCS7_add_crl(bundle.get(), X509CRLOpenSSL::handleOf(crl)), VX_E_CERT_SAVE_STORE);
    return vxEncodeDER(bundle.get(), i2d_PKCS7);
}

std::optional<CertificateBundle> CertificateBundle::decodePKCS7(VXSession* session, VXBytes data)
{
    X509Decoder decoder(session, nullptr);
    if (!decoder.readPKCS7(data))
        return std::nullopt;
    return decoder.finish();
}

std::optional<CertificateBundle> CertificateBundle::decode(VXSession* session, VXBytes data, VXBytes key, VXCSTR label,
                                                           bool* passphraseWrong)
{
    VX_RAISE_IF(data.empty(), VX_E_INVALID_PARAMETER);
    std::optional<CertificateBundle> bundle;
    X509Decoder decoder(session, label);
    if (looksLikeOpenPGP(data))
        bundle = decodeOpenPGP(session, data, label);
    if (!bundle)
        bundle = decodeX509(decoder, data, key);
    if (passphraseWrong)
        *passphraseWrong = !bundle && decoder.wasPassphraseWrong();
    return bundle;
}
