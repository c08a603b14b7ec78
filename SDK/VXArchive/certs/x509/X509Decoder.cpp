/*
 * Collects certificates, CRLs and a private key from DER or PEM data and turns them into
 * certificate objects at the end. Data is tried as bare DER first and then as PEM, block by block,
 * with the same handlers for both; key files take a path of their own through readKey(). A
 * passphrase is asked for only when a container or key does not open without one, and
 * m_passphraseWrong records one that failed. Call finish() after the last read, since it moves the
 * collected lists out.
 */
#include "certs/x509/X509Decoder.h"

#include "certs/KeyPassphrase.h"
#include "certs/x509/EncryptedKey.h"
#include "certs/x509/X509CRLOpenSSL.h"
#include "certs/x509/X509CertOpenSSL.h"

#include <Arcavel/VXListeners.h>

#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <algorithm>

namespace {

/// One block of a PEM file, which may hold a key.
class PemBlock {
public:
    // The pointers start as null, so after a failed read the destructor has nothing to free.
    explicit PemBlock(BIO* source) { m_found = PEM_read_bio(source, &m_label, &m_headers, &m_data, &m_size) == 1; }
    PemBlock(const PemBlock&) = delete;
    PemBlock& operator=(const PemBlock&) = delete;
    ~PemBlock()
    {
        OPENSSL_free(m_label);
        OPENSSL_free(m_headers);
        // The block may be a private key, so its bytes are wiped before the memory is given back.
        OPENSSL_clear_free(m_data, m_size);
    }

    explicit operator bool() const { return m_found; }
    // Only for a block that was found: otherwise m_label is null, from which no string_view may be
    // made.
    std::string_view label() const { return m_label; }
    VXBytes data() const { return vxBytes(m_data, m_size); }

private:
    char* m_label = nullptr;
    char* m_headers = nullptr;
    LPBYTE m_data = nullptr;
    long m_size = 0;
    bool m_found;
};

bool opensWithoutPassphrase(PKCS12* container)
{
    // An absent and an empty passphrase give different keys, and both are in use. Without a checksum OpenSSL reads
    // only a container that nothing protects, and only when it is given no passphrase.
    return !PKCS12_mac_present(container) || PKCS12_verify_mac(container, nullptr, 0) ||
           PKCS12_verify_mac(container, "", 0);
}

} // namespace

VXBOOL X509Decoder::read(VXBytes data)
{
    // For bare DER the forms are tried in this order and the labels play no part. The last two
    // repeat the certificate handler only to add their labels for PEM.
    static constexpr Form kForms[] = {
        {PEM_STRING_X509, &X509Decoder::readCertificateDER},
        {PEM_STRING_X509_CRL, &X509Decoder::readCRLDER},
        {PEM_STRING_PKCS7, &X509Decoder::readPKCS7DER},
        {"PKCS12", &X509Decoder::readPKCS12DER},
        {PEM_STRING_X509_OLD, &X509Decoder::readCertificateDER},
        {PEM_STRING_X509_TRUSTED, &X509Decoder::readCertificateDER},
    };
    return readForms(data, kForms);
}

VXBOOL X509Decoder::readPKCS7(VXBytes data)
{
    static constexpr Form kForms[] = {{PEM_STRING_PKCS7, &X509Decoder::readPKCS7DER}};
    return readForms(data, kForms);
}

VXBOOL X509Decoder::readForms(VXBytes data, std::span<const Form> forms)
{
    const OpenSSLScope scope;
    // Stops at the first handler that succeeds. Each handler turns down bytes of another kind
    // before it collects anything, so the next one can try the same data.
    if (std::ranges::any_of(forms, [&](const Form& form) { return (this->*form.read)(data); }))
        return true;
    bool any = false;
    const BIO_Auto source = vxReadingBIO(data);
    // Ends at the first read that fails. The regular end of the text and a damaged block both do
    // that, and OpenSSL's last error tells them apart below.
    while (const PemBlock block{source.get()}) {
        const auto form = std::ranges::find(forms, block.label(), &Form::pemLabel);
        // Blocks with other labels are passed over. For readPKCS7() a text with nothing but
        // CERTIFICATE blocks leaves `any` false and is refused.
        if (form == forms.end())
            continue;
        if (!(this->*form->read)(block.data()))
            return false;
        any = true;
    }
    // A damaged block must not pass for the end of the file: the recipients behind it would be dropped unnoticed.
    return any && ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE;
}

VXBOOL X509Decoder::readCertificateDER(VXBytes der)
{
    const auto certificate = vxDecodeDER<X509_Auto>(der, d2i_X509);
    if (certificate)
        vxPushX509(m_certificates.get(), certificate.get());
    return certificate != nullptr;
}

VXBOOL X509Decoder::readCRLDER(VXBytes der)
{
    const VXCRLPtr crl = X509CRLOpenSSL::decode(der);
    if (crl)
        m_crls.push_back(crl);
    return crl.isValid();
}

VXBOOL X509Decoder::readPKCS7DER(VXBytes der)
{
    const auto bundle = vxDecodeDER<AutoClose<PKCS7, PKCS7_free>>(der, d2i_PKCS7);
    // `d` is a union whose `sign` member is meaningful only for signed data, so the type must be
    // tested first.
    if (!bundle || !PKCS7_type_is_signed(bundle.get()) || !bundle->d.sign)
        return false;
    for (X509* certificate : vxListX509(bundle->d.sign->cert))
        vxPushX509(m_certificates.get(), certificate);
    // Shifting takes each CRL out of the bundle, which then no longer frees it. A bundle without
    // CRLs has a null stack, which yields null at once.
    while (X509_CRL_Auto crl{sk_X509_CRL_shift(bundle->d.sign->crl)})
        m_crls.push_back(vxMake<X509CRLOpenSSL>(std::move(crl)));
    return true;
}

VXBOOL X509Decoder::readPKCS12DER(VXBytes der)
{
    const auto container = vxDecodeDER<AutoClose<PKCS12, PKCS12_free>>(der, d2i_PKCS12);
    if (!container)
        return false;
    const std::optional<VXSimpleSecureBuffer> passphrase =
        opensWithoutPassphrase(container.get()) ? VXSimpleSecureBuffer() : askPassphrase(VX_PASSWORD_SUBJECT_FILE);
    EVP_PKEY* key = nullptr;
    X509* holder = nullptr;
    STACK_OF(X509)* others = nullptr;
    // Given an empty passphrase, PKCS12_parse itself tries both the absent and the empty one, so
    // the two cases need not be told apart here.
    const bool opened =
        passphrase && PKCS12_parse(container.get(), vxTerminated(*passphrase).chars(), &key, &holder, &others);
    // The checksum is over the whole content, so the passphrase that fails it is the wrong one (or the file changed).
    m_passphraseWrong |= passphrase && !opened && PKCS12_mac_present(container.get()) &&
                         !PKCS12_verify_mac(container.get(), vxTerminated(*passphrase).chars(), -1);
    // PKCS12_parse hands over what it returns, so these owners free the holder and the others on
    // leaving.
    const X509_Auto ownedHolder(holder);
    const X509Stack_Auto ownedOthers(others);
    // A container without a key leaves one that was read earlier in place; a container with a key
    // replaces it.
    if (key)
        m_key.reset(key);
    if (holder)
        vxPushX509(m_certificates.get(), holder);
    for (X509* certificate : vxListX509(others))
        vxPushX509(m_certificates.get(), certificate);
    return opened;
}

VXBOOL X509Decoder::readKey(VXBytes data)
{
    const OpenSSLScope scope;
    // A failed read also drops a key that was there before.
    m_key = vxContainsText(data, "-----BEGIN ") ? decodeKeyPEM(data) : decodeKeyDER(data);
    return m_key != nullptr;
}

EVP_PKEY_Auto X509Decoder::decodeKeyPEM(VXBytes text)
{
    // The first text is in the label of an encrypted PKCS#8 key, the second in the header
    // "Proc-Type: 4,ENCRYPTED" of the older format, whose label does not show the encryption.
    const bool encrypted = vxContainsText(text, "BEGIN ENCRYPTED") || vxContainsText(text, ",ENCRYPTED");
    const std::optional<VXSimpleSecureBuffer> passphrase =
        encrypted ? askPassphrase(VX_PASSWORD_SUBJECT_KEY_FILE) : VXSimpleSecureBuffer();
    if (!passphrase)
        return nullptr;
    // Given a text and no callback, OpenSSL takes it as the passphrase and never turns to the terminal.
    EVP_PKEY_Auto key(
        PEM_read_bio_PrivateKey(vxReadingBIO(text).get(), nullptr, nullptr, vxTerminated(*passphrase).chars()));
    m_passphraseWrong |= encrypted && !key;
    return key;
}

EVP_PKEY_Auto X509Decoder::decodeKeyDER(VXBytes der)
{
    // An encrypted PKCS#8 key is an algorithm followed by a byte string, which is the form of
    // X509_SIG. Unencrypted keys begin with a version number, fail this test and are read without
    // a question.
    if (!vxDecodeDER<X509_SIG_Auto>(der, d2i_X509_SIG))
        return vxDecodeDER<EVP_PKEY_Auto>(der, d2i_AutoPrivateKey);
    const std::optional<VXSimpleSecureBuffer> passphrase = askPassphrase(VX_PASSWORD_SUBJECT_KEY_FILE);
    if (!passphrase)
        return nullptr;
    EVP_PKEY_Auto key = vxDecryptPrivateKey(der, *passphrase);
    m_passphraseWrong |= !key;
    return key;
}

std::optional<VXSimpleSecureBuffer> X509Decoder::askPassphrase(VXUINT32 subject) const
{
    // Without a value no passphrase was given. The callers then fail but do not count it as a
    // wrong one.
    return vxAskKeyPassphrase(m_session, m_label, VX_PASSWORD_FOR_DECRYPT | subject);
}

CertificateBundle X509Decoder::finish()
{
    // One list is shared by all the certificates made below, so each can find its issuer among
    // those that were read with it.
    const X509CertOpenSSL::Companions companions = std::move(m_certificates);
    CertificateBundle bundle{.crls = std::move(m_crls)};
    for (X509* each : vxListX509(companions.get())) {
        const VXPtr<X509CertOpenSSL> certificate = X509CertOpenSSL::create(m_session, vxShareX509(each), companions);
        // The key is offered to each certificate, and attachKey() takes it only where it matches.
        // Without a key it is null and nothing is attached.
        certificate->attachKey(m_key.get());
        bundle.certificates.push_back(certificate);
    }
    return bundle;
}

VXBOOL vxContainsText(VXBytes data, std::string_view text)
{
    return std::string_view(reinterpret_cast<const char*>(data.data()), data.size()).find(text) !=
           std::string_view::npos;
}
