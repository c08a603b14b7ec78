/*
 * Presents an RSA key whose private half sits behind a `VXPrivateKey` as a certificate. The
 * constructor settles on an inner certificate, loaded from the given data or made as an OpenPGP
 * key, and the later methods rely on it. Questions go to that certificate unless they ask for the
 * key's own data or concern its usage, roles or expiry. Verifying and exporting use its key pair.
 * Signing and decrypting first ask `m_privateKey` to do the work, and fetch the key itself only if
 * that yields nothing.
 */
#include "crypto/GenericCert.h"

#include "crypto/AlgorithmTable.h"
#include "crypto/KeyImport.h"
#include "crypto/KeyTransform.h"
#include "crypto/SessionKeyFormats.h"
#include "crypto/SignatureFormats.h"

#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXHash.h>
#include <Arcavel/VXOpenPGPKey.h>

#include <openssl/core_names.h>
#include <openssl/x509.h>

#include <algorithm>

namespace {

/// Characters of four big-endian bytes, and one zero byte.
VXBuffer nameBlob(const VXString& name)
{
    VXBuffer blob;
    ByteWriter writer(blob);
    // The name "A" becomes 00 00 00 41 and a closing 00, while an empty name gives no bytes at
    // all.
    for (const VXCHAR character : name.view())
        writer.u32be(character);
    if (!blob.isEmpty())
        writer.u8(0);
    return blob;
}

bool isHolder(const VXCertificatePtr& certificate)
{
    // An X.509 certificate must be an end entity, so that a CA stored along with it is not taken
    // for the holder.
    return certificate->getType() == VX_CERT_TYPE_OPENPGP || (certificate->getFlags() & VXCertificate::FLAG_END_ENTITY);
}

} // namespace

GenericCert::GenericCert(VXSession* session, const VXPrivateKey::PublicData& data, VXPrivateKey* privateKey)
    : m_data(data), m_privateKey(privateKey)
{
    // Without a certificate, key, serial and name must all be given, as nothing else could supply
    // them.
    if (data.certData.isEmpty())
        VX_RAISE_IF(data.publicKey.isEmpty() || data.serial.isEmpty() || data.name.isEmpty(), VX_E_INVALID_PARAMETER);
    else
        loadCertificate(session);
    VX_RAISE_IF(m_data.keyAlgorithm != VX_ALG_TYPE_RSA, VX_E_INVALID_PARAMETER);

    const VXPtr<PublicKeyOpenSSL> key = vxCreatePublicKeyOpenSSL(m_data.publicKey);
    // The key has been parsed by now, so its encoding may replace the buffer it was read from.
    // From here on `m_data.publicKey` has the form that the key itself writes.
    key->getPublicKeyInfo(m_data.publicKey);
    key->getPublicKeyHash(m_data.keyHash, VX_HASH_ALG_SHA1);
    m_rsaSize = key->getBlockSize();
    // An X.509 certificate is replaced when the caller asked for an OpenPGP one. Until this line
    // `m_inner` may be null, which is why the usage checks called by `makeOpenPGPKey` allow for
    // that.
    if (!m_inner || (m_inner->getType() == VX_CERT_TYPE_X509 && m_data.type == VX_CERT_TYPE_OPENPGP))
        m_inner = makeOpenPGPKey(session, *key);
}

void GenericCert::loadCertificate(VXSession* session)
{
    const VXCertificateStorePtr store = vxCreateCertificate(session, m_data.certData);
    const VXCertificateList certificates = store ? store->getCertificates() : VXCertificateList();
    const auto holder = std::ranges::find_if(certificates, isHolder);
    VX_RAISE_IF(holder == certificates.end(), VX_E_INVALID_PARAMETER);
    m_inner = *holder;
    // A public key given by the caller wins, and its dates stay with it; those of the certificate
    // are read only along with the certificate's key.
    if (m_data.publicKey.isEmpty()) {
        m_data.publicKey = m_inner->blob(VX_CERT_PUBLIC_KEY);
        m_inner->getDate(m_data.notBefore, VX_CERT_NOT_BEFORE);
        m_inner->getDate(m_data.notAfter, VX_CERT_NOT_AFTER);
    }
}

VXCertificatePtr GenericCert::makeOpenPGPKey(VXSession* session, const PublicKeyOpenSSL& key) const
{
    // General RSA is the default. A key that may not encrypt becomes sign-only; one that may
    // encrypt but not sign becomes encrypt-only, unless `PGP_GENERAL_RSA` keeps it general.
    VX_PGP_KEY_ALGORITHM algorithm = VX_PGP_KEY_RSA;
    if (!isEncryptionKey())
        algorithm = VX_PGP_KEY_RSA_SIGN_ONLY;
    else if (!isSigningKey() && !(m_data.pgpFlags & VXPrivateKey::PGP_GENERAL_RSA))
        algorithm = VX_PGP_KEY_RSA_ENCRYPT_ONLY;

    // When an X.509 certificate is being replaced, its text serves as the user ID; the given name
    // is used if there is none.
    const VXString userId = m_inner ? m_inner->text() : m_data.name;
    VX_RAISE_IF(userId.isEmpty(), VX_E_INVALID_PARAMETER);
    const VXBuffer modulus = vxNumberToBytes(key.getNumber(OSSL_PKEY_PARAM_RSA_N).get());
    const VXBuffer exponent = vxNumberToBytes(key.getNumber(OSSL_PKEY_PARAM_RSA_E).get());
    const bool version4 = m_data.pgpFlags & VXPrivateKey::PGP_VERSION_4;
    return vxCreateOpenPGPKey(session,
                              {algorithm, modulus, exponent, version4, m_data.notBefore, m_data.notAfter, userId});
}

void* GenericCert::getInterface(VXUINT32 id)
{
    void* own = BaseCert::getInterface(id);
    // What this class does not offer is looked up in the inner certificate, so the pointer
    // returned may belong to that object instead of this one.
    return own ? own : m_inner->getInterface(id);
}

VXBOOL GenericCert::isEncryptionKey() const
{
    // The inner certificate and the key usage must both agree, and either kind of encipherment is
    // enough. While the constructor has no inner certificate, the usage decides alone.
    return (!m_inner || m_inner->isEncryptionKey()) &&
           (m_data.keyUsage & (VX_KEY_USAGE_KEY_ENCIPHERMENT | VX_KEY_USAGE_DATA_ENCIPHERMENT));
}

VXBOOL GenericCert::isSigningKey() const
{
    return (!m_inner || m_inner->isSigningKey()) && (m_data.keyUsage & VX_KEY_USAGE_DIGITAL_SIGNATURE);
}

const VXString& GenericCert::keyName(VXUINT32 item) const
{
    // The alternative name stands in for the issuer only; other items, and an issuer without such
    // a name, get the plain name.
    return item == VX_CERT_ISSUER && !m_data.altName.isEmpty() ? m_data.altName : m_data.name;
}

VXBuffer GenericCert::findBlob(VXUINT32 selector) const
{
    const VXUINT32 item = selector & VX_CERT_ITEM_MASK;
    // Usage and roles are answered before the option is looked at, so they never come from the
    // inner certificate directly.
    if (item == VX_CERT_KEY_USAGE)
        return numberBlob(static_cast<VXUINT16>(m_data.keyUsage));
    if (item == VX_CERT_KEY_ROLES)
        return BaseCert::findBlob(selector);
    if (!(selector & VX_CERT_OPTION_FROM_KEY))
        return m_inner->blob(selector);
    if (item == VX_CERT_SUBJECT || item == VX_CERT_ISSUER)
        return nameBlob(keyName(item));
    return item == VX_CERT_SERIAL ? m_data.serial : VXBuffer();
}

VXString GenericCert::findText(VXUINT32 selector) const
{
    if (!(selector & VX_CERT_OPTION_FROM_KEY))
        return m_inner->text(selector);
    VX_RAISE_IF(m_data.name.isEmpty(), VX_E_NOT_INITIALIZED);
    const VXUINT32 item = selector & VX_CERT_ITEM_MASK;
    if (item == VX_CERT_DISPLAY_NAME || item == VX_CERT_SUBJECT || item == VX_CERT_ISSUER)
        return keyName(item);
    // The serial's bytes are read as UTF-8 only when the flag says that they are text; otherwise
    // the base class turns them into a string.
    if (item == VX_CERT_SERIAL && (m_data.pgpFlags & VXPrivateKey::PGP_SERIAL_IS_TEXT))
        return VXString(m_data.serial.chars(), m_data.serial.size(), VX_CP_UTF8);
    return BaseCert::findText(selector);
}

VXBOOL GenericCert::getDate(VXDate& out, VXUINT32 selector) const
{
    const VXUINT32 item = selector & VX_CERT_ITEM_MASK;
    // The OpenPGP key made here has no self-signature to carry an expiry.
    const bool fromKey =
        (selector & VX_CERT_OPTION_FROM_KEY) || (item == VX_CERT_NOT_AFTER && getType() != VX_CERT_TYPE_X509);
    if (!fromKey)
        return m_inner->getDate(out, selector);
    if (item != VX_CERT_NOT_BEFORE && item != VX_CERT_NOT_AFTER)
        return false;
    // For an OpenPGP certificate asked without the option, the start thus comes from the inner
    // certificate and the end from the key data.
    out = item == VX_CERT_NOT_BEFORE ? m_data.notBefore : m_data.notAfter;
    return true;
}

VXBOOL GenericCert::signHash(VXSession* session, VXHash* hash, VXBuffer& signature, VXUINT32 flags, VXCSTR)
{
    // Having no private key is an ordinary answer here, not an error, so callers must look at the
    // result.
    if (!m_privateKey)
        return false;
    VX_RAISE_IF(!hash, VX_E_INVALID_PARAMETER);
    VX_RAISE_IF(vxIsFIPS() && !(getFlags() & FLAG_CAN_FIPS_SIGN), VX_E_CRYPTO_NOT_FIPS);
    if (getType() == VX_CERT_TYPE_OPENPGP)
        flags |= IMPORT_EXPORT_PGP;

    VXBuffer block;
    // The holder gets the digest in its DER wrapping, not the bare hash. A size of 0 means that it
    // did not sign, and the fetched key is tried next.
    if (const VXUINT32 size = m_privateKey->sign(session, hash->getAlgorithmID(), vxDigestASN1(*hash), block, m_data)) {
        // The buffer may be longer than the signature, and the formatter must not see the surplus.
        block.resize(size);
        signature = vxFormatSignature(PUBLIC_KEY_RSA, block, flags);
        return true;
    }
    const PublicPrivateKeyPtr key = fetchPrivateKey(session);
    // The fetched key takes the hash itself and does its own formatting, so `flags` must already
    // carry the OpenPGP bit set above.
    return key && key->getPrivate().signHash(session, hash, signature, flags);
}

VXBOOL GenericCert::verifyHash(VXSession* session, VXHash* hash, VXBytes signature, VXUINT32 flags)
{
    // Checking needs the public key only, so this also works without `m_privateKey`.
    return m_inner->getKeyPair().verifyHash(session, hash, signature, flags);
}

void GenericCert::exportKey(VXSession* session, const VXCryptoKey* key, VXBuffer& out, VXUINT32 flags)
{
    m_inner->getKeyPair().exportKey(session, key, out, flags);
}

VXCryptoKeyPtr GenericCert::importKey(VXSession* session, VXBytes exportedKey, VXUINT32 flags, VXCSTR)
{
    if (!m_privateKey)
        return nullptr;
    const VXCryptoProvider& provider = vxGetCryptoProvider(session);
    VX_RAISE_IF(exportedKey.empty(), VX_E_INVALID_PARAMETER);
    VX_RAISE_IF(m_data.type == 0, VX_E_NOT_INITIALIZED);
    VX_RAISE_IF(vxIsFIPS() && !(getFlags() & FLAG_CAN_FIPS_DECRYPT), VX_E_CRYPTO_NOT_FIPS);

    // The callback refers to `session` and `flags` of this call, so the transform must not outlive
    // it. Each RSA block that it decrypts passes through `decrypt` below.
    const VXPtr<VXDataTransform> transform =
        vxCreateRSAPrivateTransform(m_rsaSize, flags, [&](VXBytes block) { return decrypt(session, block, flags); });
    if (!(flags & IMPORT_EXPORT_PGP))
        return importKeyZIP(provider, *transform, exportedKey);
    VX_RAISE_IF(getType() != VX_CERT_TYPE_OPENPGP, VX_E_INVALID_PARAMETER);
    // The sender may have named the key as general or as encrypt-only RSA, so both are tried. If
    // neither header fits, the data is not for this key and the result is null.
    if (!validateHeaderPGP(exportedKey, getKeyIdPGP(), VX_PGP_KEY_RSA) &&
        !validateHeaderPGP(exportedKey, getKeyIdPGP(), VX_PGP_KEY_RSA_ENCRYPT_ONLY))
        return nullptr;
    return importKeyPGP(provider, *transform, exportedKey);
}

VXKeyPair::PublicPrivateKeyPtr GenericCert::getPrivateKey(VXSession*, VXCSTR)
{
    // The private key is not handed out through this class; the methods that need it use
    // `fetchPrivateKey` internally.
    vxRaise(VX_E_INVALID_SEQUENCE);
}

VXBuffer GenericCert::decrypt(VXSession* session, VXBytes block, VXUINT32 flags) const
{
    VXSimpleSecureBuffer plain;
    // As in `signHash`, a size of 0 sends the work on to the fetched key.
    if (const VXUINT32 size = m_privateKey->decrypt(session, block, plain, m_data, flags)) {
        plain.resize(size);
        return plain;
    }
    const PublicPrivateKeyPtr key = fetchPrivateKey(session);
    // The cast turns a missing key into null as well, so one check covers both no key and a key of
    // another kind.
    const auto* rsa = dynamic_cast<const PublicPrivateKeyOpenSSL*>(key.get());
    VX_RAISE_IF(!rsa, VX_E_CRYPTO_IMPORT_KEY);
    return rsa->decrypt(block, flags);
}

/// The private key itself, from a holder that only stores it; empty when it is not handed over.
VXKeyPair::PublicPrivateKeyPtr GenericCert::fetchPrivateKey(VXSession* session) const
{
    VXSimpleSecureBuffer exported;
    const VXPrivateKey::EXPORT_FORM form = m_privateKey->exportPrivate(session, m_data, exported);
    if (form == VXPrivateKey::EXPORT_DER_KEY) {
        // A key that does not decode falls through to the empty result, which `decrypt` raises on
        // and `signHash` reports as false.
        if (auto key = vxDecodeDER<EVP_PKEY_Auto>(exported, d2i_AutoPrivateKey))
            return PublicPrivateKeyOpenSSL::create(std::move(key));
    } else if (form == VXPrivateKey::EXPORT_CERTIFICATE) {
        const VXCertificateStorePtr store = vxCreateCertificate(session, exported);
        const VXCertificateList holders =
            store ? store->getCertificates(VX_CERTS_WITH_PRIVATE_KEY) : VXCertificateList();
        // If several certificates come with a private key, the first one is used.
        if (!holders.empty())
            return holders.front()->getKeyPair().getPrivateKey(session, nullptr);
    }
    return nullptr;
}

// Builds the DigestInfo structure that PKCS #1 signatures contain: the digest's object identifier
// with a NULL parameter, then the hash value. For SHA-256 the 32-byte value becomes 51 bytes.
VXBuffer vxDigestASN1(VXHash& hash)
{
    const int digestId = EVP_MD_get_type(vxGetOpenSSLDigest(hash.getAlgorithmID()));
    VXBuffer value;
    // Asking for the value ends the computation, so the caller must have fed all data to `hash`
    // before.
    hash.getHashValue(value);

    const auto info = vxOwn<AutoClose<X509_SIG, X509_SIG_free>>(X509_SIG_new());
    X509_ALGOR* algorithm = nullptr;
    ASN1_OCTET_STRING* digest = nullptr;
    // Both pointers lead into `info`, which stays their owner; they are filled in place and not
    // freed here.
    X509_SIG_getm(info.get(), &algorithm, &digest);
    VX_CHECK_OPENSSL(X509_ALGOR_set0(algorithm, OBJ_nid2obj(digestId), V_ASN1_NULL, nullptr), VX_E_OUT_OF_MEMORY);
    VX_CHECK_OPENSSL(ASN1_OCTET_STRING_set(digest, value.data(), static_cast<int>(value.size())), VX_E_OUT_OF_MEMORY);
    return vxEncodeDER(info.get(), i2d_X509_SIG);
}

// `privateKey` may be null. The certificate then still verifies and exports, while signing returns
// false and importing a key returns null.
VXCertificatePtr vxCreateCertificateEx(VXSession* session, const VXPrivateKey::PublicData& data,
                                       VXPrivateKey* privateKey)
{
    return vxMake<GenericCert>(session, data, privateKey);
}
