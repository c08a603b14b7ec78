/*
 * Answers for one X.509 certificate held as an OpenSSL object: its names, dates, key usage, issuer
 * and trust, and its private key if one is attached. The constructor works out the encoding, the
 * hash and the public key once, so later only the friendly name and the private key change, each
 * under its own lock. Questions of trust go to the session's TrustStore, with the companions as
 * further links, and need a session that is still alive. A private key arrives open or encrypted;
 * an encrypted one is opened at its first use and then kept.
 */
#include "certs/x509/X509CertOpenSSL.h"

#include "certs/KeyPassphrase.h"
#include "certs/x509/EncryptedKey.h"
#include "certs/x509/TrustStore.h"
#include "certs/x509/X509Name.h"
#include "crypto/AlgorithmTable.h"
#include "crypto/SignatureFormats.h"

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXDate.h>
#include <Arcavel/VXHash.h>
#include <Arcavel/VXListeners.h>
#include <Arcavel/VXOpenPGPKey.h>
#include <Arcavel/VXSession.h>

#include <openssl/x509v3.h>

#include <algorithm>
#include <string_view>

namespace {

// The hash is cut to 32 bits and its lowest bit set, so 0x10 and 0x11 both give 0x11: equal ids do
// not prove equal certificates. std::hash promises the same value only within one run of the
// program, so an id is not fit for storing.
VXUINT32 hashMapIdOf(const VXBuffer& der)
{
    // Never 0, which would mean "unknown".
    return static_cast<VXUINT32>(std::hash<std::string_view>()({der.chars(), der.size()})) | 1;
}

/// The content of the DER integer, reversed.
VXBuffer serialBlob(const ASN1_INTEGER* serial)
{
    const VXBuffer der = vxEncodeDER(serial, i2d_ASN1_INTEGER);
    LPCBYTE content = der.data();
    long size = 0;
    int tag = 0;
    int tagClass = 0;
    // Moves `content` past the tag and length bytes and sets `size` to what follows them. The
    // serial 0x0180 is encoded as 02 02 01 80, which leaves 01 80 and returns 80 01. A leading
    // zero that DER adds to keep a number positive stays, as the last byte.
    ASN1_get_object(&content, &size, &tag, &tagClass, der.size());
    return vxReverse(vxBytes(content, size));
}

VXString nameText(const X509_NAME* name, VXUINT32 selector)
{
    // The simple form wins when both options are set; the one-line option only chooses the
    // separator of the full name.
    if (selector & VX_CERT_OPTION_SIMPLE)
        return vxSimpleName(name);
    return vxFullName(name, selector & VX_CERT_OPTION_ONE_LINE ? L"; " : L"\r\n");
}

/// The purposes of the extended key usage under which a key may sign files. RFC 9336 gave documents their own.
constexpr const char* kDataSigningPurposes[] = {
    "2.5.29.37.0",        // any purpose
    "1.3.6.1.5.5.7.3.3",  // code signing
    "1.3.6.1.5.5.7.3.4",  // e-mail protection
    "1.3.6.1.5.5.7.3.36", // document signing
};
/// Room for the dotted text of any of them, and for longer ones, which then match none.
constexpr int kPurposeTextSize = 80;

/// Whether an extended key usage is there and names none of those. One that cannot be read names none.
bool excludesDataSigning(const X509* certificate)
{
    if (X509_get_ext_by_NID(certificate, NID_ext_key_usage, -1) < 0)
        return false;
    // Null when the extension cannot be parsed or is there more than once. The count of a null
    // stack is -1, so the loop is skipped and the certificate counts as excluded.
    const AutoClose<EXTENDED_KEY_USAGE, EXTENDED_KEY_USAGE_free> purposes(
        static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(certificate, NID_ext_key_usage, nullptr, nullptr)));
    for (int index = 0; index < sk_ASN1_OBJECT_num(purposes.get()); ++index) {
        char text[kPurposeTextSize] = {};
        // The final 1 asks for the dotted numbers. Otherwise OpenSSL writes its own name for a
        // purpose it knows, which would match nothing in the table.
        OBJ_obj2txt(text, sizeof text, sk_ASN1_OBJECT_value(purposes.get(), index), 1);
        if (std::ranges::find(kDataSigningPurposes, std::string_view(text)) != std::end(kDataSigningPurposes))
            return false;
    }
    return true;
}

} // namespace

VXPtr<X509CertOpenSSL> X509CertOpenSSL::create(VXSession* session, X509_Auto certificate, Companions companions)
{
    // The constructor uses the handle without a test, so null has to be stopped here.
    VX_RAISE_IF(!certificate, VX_E_INVALID_PARAMETER);
    return vxMake<X509CertOpenSSL>(session, std::move(certificate), std::move(companions));
}

VXPtr<X509CertOpenSSL> X509CertOpenSSL::decode(VXSession* session, VXBytes der)
{
    auto certificate = vxDecodeDER<X509_Auto>(der, d2i_X509);
    return certificate ? create(session, std::move(certificate)) : nullptr;
}

// Members are initialized in the order in which the class declares them. m_der is encoded from
// m_x509 and m_hashMapId is computed from m_der, so these three declarations must keep their
// order.
X509CertOpenSSL::X509CertOpenSSL(VXSession* session, X509_Auto certificate, Companions companions)
    : m_session(session), m_x509(std::move(certificate)), m_companions(std::move(companions)),
      m_der(vxEncodeDER(getX509(), i2d_X509)), m_hashMapId(hashMapIdOf(m_der))
{
    const OpenSSLScope scope;
    // The handle from get0 is borrowed, hence the share. It is null for a key that OpenSSL cannot
    // read; m_publicKey then stays empty, and isEncryptionKey() and isSigningKey() answer false.
    if (EVP_PKEY* key = X509_get0_pubkey(getX509()))
        m_publicKey = PublicKeyOpenSSL::create(vxShareKey(key));
    int aliasSize = 0;
    // PKCS12_parse stores the friendly name of a container entry as this alias, which is how such
    // names get here.
    if (LPCBYTE alias = X509_alias_get0(getX509(), &aliasSize))
        m_friendlyName = vxPrintableText(vxBytes(alias, aliasSize));
    // Parses the extensions now, while errors are being dropped and no other thread can be looking.
    X509_get_extension_flags(getX509());
}

X509* X509CertOpenSSL::handleOf(const VXCertificate* certificate)
{
    const auto* x509 = vx_qi<X509CertOpenSSL>(certificate);
    return x509 ? x509->getX509() : nullptr;
}

VXString X509CertOpenSSL::getFriendlyName() const
{
    const std::scoped_lock guard(m_nameLock);
    return m_friendlyName;
}

void X509CertOpenSSL::setFriendlyName(VXCSTR name)
{
    const std::scoped_lock guard(m_nameLock);
    m_friendlyName = name;
}

VXUINT32 X509CertOpenSSL::getFlags() const
{
    const bool selfSigned = X509_get_extension_flags(getX509()) & EXFLAG_SS;
    // X509_check_ca has several nonzero answers, among them one for self-signed version 1
    // certificates that have no extensions. Each of them counts as an authority, and only 0 makes
    // an end entity.
    return (selfSigned ? FLAG_SELF_SIGNED : 0) | (X509_check_ca(getX509()) ? 0 : FLAG_END_ENTITY) | getFIPSFlags();
}

VXBuffer X509CertOpenSSL::findBlob(VXUINT32 selector) const
{
    // The hash covers the whole key structure, algorithm included. Hashing the blob of
    // VX_CERT_PUBLIC_KEY, which is the bare key bits, gives a different value.
    const auto publicKeyHash = [this] {
        return vxDigestOf(VX_HASH_ALG_SHA1, vxEncodeDER(X509_get_X509_PUBKEY(getX509()), i2d_X509_PUBKEY));
    };
    switch (selector & VX_CERT_ITEM_MASK) {
    case VX_CERT_SUBJECT:
        return vxEncodeDER(X509_get_subject_name(getX509()), i2d_X509_NAME);
    case VX_CERT_ISSUER:
        return vxEncodeDER(X509_get_issuer_name(getX509()), i2d_X509_NAME);
    case VX_CERT_SERIAL:
        return serialBlob(X509_get0_serialNumber(getX509()));
    case VX_CERT_PUBLIC_KEY:
        return VXBuffer(vxBytesOf(X509_get0_pubkey_bitstr(getX509())));
    case VX_CERT_PUBLIC_KEY_HASH:
        return publicKeyHash();
    case VX_CERT_KEY_ID:
        // The id is the tail of the 20-byte SHA-1 hash, from byte 20 - VX_PGP_KEY_ID_SIZE to byte
        // 19.
        return VXBuffer(publicKeyHash().bytes().last(VX_PGP_KEY_ID_SIZE));
    case VX_CERT_KEY_USAGE:
        // Without the extension OpenSSL reports all 32 bits set, and the cast would make that
        // 0xFFFF, as if each usage had been granted by name. An empty blob keeps the two cases
        // apart.
        if (!(X509_get_extension_flags(getX509()) & EXFLAG_KUSAGE))
            return {};
        return numberBlob(static_cast<VXUINT16>(X509_get_key_usage(getX509())));
    default:
        return BaseCert::findBlob(selector);
    }
}

VXString X509CertOpenSSL::findText(VXUINT32 selector) const
{
    switch (selector & VX_CERT_ITEM_MASK) {
    case VX_CERT_DISPLAY_NAME:
        // The options in `selector` are kept, so a simple display name may also turn out to be the
        // friendly name.
        return findText(selector | VX_CERT_SUBJECT_NAME);
    case VX_CERT_SUBJECT:
        if ((selector & VX_CERT_OPTION_SIMPLE) && !(selector & VX_CERT_OPTION_NO_FRIENDLY_NAME)) {
            // Fetched once, so that the text tested is the text returned even if another thread
            // renames the certificate in between.
            if (VXString name = getFriendlyName(); !name.isEmpty())
                return name;
        }
        return nameText(X509_get_subject_name(getX509()), selector);
    case VX_CERT_ISSUER:
        return nameText(X509_get_issuer_name(getX509()), selector);
    case VX_CERT_EMAIL: {
        const std::vector<VXString> addresses = mailAddresses();
        return addresses.empty() ? VXString() : addresses.front();
    }
    default:
        return BaseCert::findText(selector);
    }
}

/// Those of the subject, then those among its alternative names.
std::vector<VXString> X509CertOpenSSL::mailAddresses() const
{
    const OpenSSLScope scope;
    // The list is a new one that has to be freed. It is null when there are no addresses, and its
    // count of -1 then skips the loop.
    const AutoClose<STACK_OF(OPENSSL_STRING), X509_email_free> found(X509_get1_email(getX509()));
    std::vector<VXString> addresses;
    for (int i = 0; i < sk_OPENSSL_STRING_num(found.get()); ++i) {
        const std::string_view address = sk_OPENSSL_STRING_value(found.get(), i);
        addresses.push_back(vxPrintableText(vxBytes(address.data(), address.size())));
    }
    return addresses;
}

VXBOOL X509CertOpenSSL::hasName(VXCSTR name) const
{
    // Addresses must match as a whole, apart from case; the name rules of the base class are tried
    // first.
    return BaseCert::hasName(name) || std::ranges::any_of(mailAddresses(), [name](const VXString& address) {
               return address.compareToIgnoreCase(name) == 0;
           });
}

VXBOOL X509CertOpenSSL::getDate(VXDate& out, VXUINT32 selector) const
{
    const VXUINT32 item = selector & VX_CERT_ITEM_MASK;
    // `out` is left as it was for any other item.
    if (item != VX_CERT_NOT_BEFORE && item != VX_CERT_NOT_AFTER)
        return false;
    out = VXDate::convertASN1ToVXDate(item == VX_CERT_NOT_BEFORE ? X509_get0_notBefore(getX509())
                                                                 : X509_get0_notAfter(getX509()));
    return true;
}

VXUINT32 X509CertOpenSSL::checkEx(const VXDate* date, const VXCertificateStore* issuers) const
{
    const VXPtr<VXSession> session = m_session.get();
    // The certificate does not keep its session alive. With the session gone there is no store to
    // ask, so the answer is untrusted rather than an exception.
    if (!session)
        return VX_CERT_STATUS_UNTRUSTED;
    const X509Stack_Auto links = vxNewX509Stack();
    for (X509* companion : vxListX509(m_companions.get()))
        vxPushX509(links.get(), companion);
    // `issuers` may be null. Its certificates serve as links of the chain only; they do not become
    // authorities, which come from the TrustStore alone.
    for (const VXCertificatePtr& issuer : issuers ? issuers->getCertificates(VX_CERTS_X509) : VXCertificateList())
        vxPushX509(links.get(), handleOf(issuer));
    return TrustStore::of(*session)->check(*session, getX509(), links.get(), date);
}

VXCertificatePtr X509CertOpenSSL::getIssuer() const
{
    if (getFlags() & FLAG_SELF_SIGNED)
        return nullptr;
    const VXPtr<VXSession> session = m_session.get();
    for (X509* companion : vxListX509(m_companions.get())) {
        // The new object gets the same companions, so its own getIssuer() can go on up the chain,
        // from a leaf to an intermediate and then to the root. This search works without a
        // session; only the TrustStore needs one.
        if (vxHasIssued(companion, getX509()))
            return create(session, vxShareX509(companion), m_companions);
    }
    return session ? TrustStore::of(*session)->findIssuer(getX509()) : nullptr;
}

VXBOOL X509CertOpenSSL::isEncryptionKey() const
{
    // Without the extension, every usage is reported.
    return m_publicKey && m_publicKey->getPublicAlgorithm() == PUBLIC_KEY_RSA &&
           (X509_get_key_usage(getX509()) & (KU_KEY_ENCIPHERMENT | KU_DATA_ENCIPHERMENT));
}

VXBOOL X509CertOpenSSL::isSigningKey() const
{
    return m_publicKey && m_publicKey->getPublicAlgorithm() != PUBLIC_KEY_NONE &&
           (X509_get_key_usage(getX509()) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION));
}

VXBOOL X509CertOpenSSL::owns(const EVP_PKEY* privateKey) const
{
    const OpenSSLScope scope;
    // OpenSSL compares the public part of the key with that of the certificate, and only 1 means a
    // match. Null is refused before the call, so callers may pass a key that they failed to get.
    return privateKey && X509_check_private_key(getX509(), privateKey) == 1;
}

VXBOOL X509CertOpenSSL::attachKey(EVP_PKEY* key)
{
    // Needs no lock, as the certificate itself never changes. The key is shared, so the caller
    // keeps its own reference.
    if (!owns(key))
        return false;
    const std::scoped_lock guard(m_keyLock);
    m_privateKey = PublicPrivateKeyOpenSSL::create(vxShareKey(key));
    return true;
}

void X509CertOpenSSL::attachEncryptedKey(VXBytes encrypted)
{
    // Whether the key belongs to this certificate cannot be told while it is encrypted;
    // getPrivateKey() finds out when it opens it.
    const std::scoped_lock guard(m_keyLock);
    m_encryptedKey = VXBuffer(encrypted);
}

VXBOOL X509CertOpenSSL::hasPrivateKey() const
{
    const std::scoped_lock guard(m_keyLock);
    // True also for a key that is still encrypted, so getPrivateKey() can still raise after this.
    return m_privateKey || !m_encryptedKey.isEmpty();
}

void X509CertOpenSSL::clearPrivateKey()
{
    const std::scoped_lock guard(m_keyLock);
    // Both forms have to go. If the encrypted one stayed, the next getPrivateKey() would bring the
    // key back.
    m_privateKey.release();
    m_encryptedKey.release();
}

VXKeyPair::PublicPrivateKeyPtr X509CertOpenSSL::getPrivateKey(VXSession* session, VXCSTR password)
{
    // std::mutex is not recursive, so nothing that runs while the passphrase is asked may call the
    // key methods of this certificate. Names have a separate lock and can still be read.
    const std::scoped_lock guard(m_keyLock);
    if (m_privateKey)
        return m_privateKey;
    VX_RAISE_IF(m_encryptedKey.isEmpty(), VX_E_CRYPTO_IMPORT_KEY, "the certificate has no private key");

    // A key that was stored without a passphrase needs no question, which an unattended run could not answer.
    EVP_PKEY_Auto key = vxDecryptPrivateKey(m_encryptedKey, vxPassphraseBytes(password));
    // The user is asked only if the caller passed no password. One that was passed and is wrong,
    // even an empty text, raises below without a question.
    if (!key && !password) {
        if (const auto passphrase =
                vxAskKeyPassphrase(session, text(), VX_PASSWORD_FOR_DECRYPT | VX_PASSWORD_SUBJECT_KEY))
            key = vxDecryptPrivateKey(m_encryptedKey, *passphrase);
    }
    // Covers three cases: no passphrase was given, it was wrong, or the key opened but belongs to
    // another certificate. The encrypted key is kept, so a later call can try again.
    VX_RAISE_IF(!owns(key.get()), VX_E_CRYPTO_IMPORT_KEY, "the passphrase does not open the private key");
    m_privateKey = PublicPrivateKeyOpenSSL::create(std::move(key));
    return m_privateKey;
}

EVP_PKEY_Auto vxGetPrivateKeyHandle(VXSession* session, VXCertificate& certificate)
{
    const VXKeyPair::PublicPrivateKeyPtr key = certificate.getKeyPair().getPrivateKey(session, nullptr);
    // The cast gives null for a null key as well as for one that OpenSSL does not hold, and both
    // raise. With no password passed above, this call may put a question to the user.
    const auto* openSSLKey = dynamic_cast<const PublicKeyOpenSSL*>(key.get());
    VX_RAISE_IF(!openSSLKey, VX_E_CRYPTO_EXPORT_KEY);
    return vxShareKey(openSSLKey->getEVP());
}

VXUINT32 vxCheckSigner(const VXCertificate& signer, const VXDate* date, const VXCertificateStore* issuers)
{
    VXUINT32 status = signer.checkEx(date, issuers);
    // Other kinds of certificate have no such extensions and keep the status of checkEx() alone.
    if (X509* certificate = X509CertOpenSSL::handleOf(&signer)) {
        const OpenSSLScope scope;
        // Without the extension every usage is allowed, and OpenSSL answers with all bits set.
        const bool keyMaySign = X509_get_key_usage(certificate) & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION);
        // Both tests must be passed. A certificate with the digital signature bit whose extended
        // usage names only server authentication (1.3.6.1.5.5.7.3.1) gets both status bits; one
        // without either extension gets none here.
        if (!keyMaySign || excludesDataSigning(certificate))
            status |= VX_CERT_STATUS_UNTRUSTED | VX_CERT_STATUS_WRONG_USAGE;
    }
    return status;
}

VXBOOL vxIsIssuedBy(const VXCertificate& certificate, const VXCertificate& issuer)
{
    X509* const issued = X509CertOpenSSL::handleOf(&certificate);
    X509* const signer = X509CertOpenSSL::handleOf(&issuer);
    // A certificate that is not X.509 has a null handle, which makes the answer false.
    return issued && signer && vxHasIssued(signer, issued);
}

VXCertificatePtr vxCreateCertificateOpenSSL(VXSession* session, VXBytes der, VXCSTR name)
{
    const VXPtr<X509CertOpenSSL> certificate = X509CertOpenSSL::decode(session, der);
    // The given name replaces an alias that the constructor may have found. Bytes that are no
    // certificate give an empty pointer, not an exception.
    if (certificate)
        certificate->setFriendlyName(name);
    return certificate;
}
