/*
 * Routes signing, verifying and the wrapping of session keys to the public or private half of a
 * key pair. The ZIP form needs just the key half and is handled there; the OpenPGP form also needs
 * the key id and algorithm number of the pair, so VXKeyPair handles it itself. The four operations
 * on a single pair check the FIPS permission before they ask for a key. The digest and key lengths
 * that a curve demands come from the public half and reach callers through adjustAlgorithm.
 */
#include <Arcavel/VXKeyPair.h>

#include "crypto/SessionKeyFormats.h"

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXDataTransform.h>
#include <Arcavel/VXHash.h>

namespace {

struct AlgorithmNames {
    const char* oid;
    VXCSTR name;
};

/// By PUBLIC_KEY_ALGORITHM.
constexpr AlgorithmNames kAlgorithmNames[] = {
    {nullptr, L"Unknown"},          {"1.2.840.113549.1.1.1", L"RSA"}, {"1.2.840.10040.4.1", L"DSA"},
    {"1.3.14.7.2.1.1", L"Elgamal"}, {"1.2.840.10045.2.1", L"ECC"},
};

void requireFIPSPermission(const VXKeyPair* keyPair, VXUINT32 permission)
{
    // Permissions are flags of certificates, so a key pair that is no certificate passes even in
    // FIPS mode.
    const auto* certificate = dynamic_cast<const VXCertificate*>(keyPair);
    VX_RAISE_IF(vxIsFIPS() && certificate && !(certificate->getFlags() & permission), VX_E_CRYPTO_NOT_FIPS);
}

} // namespace

VXCryptoKeyPtr VXKeyPair::PrivateKey::importKey(VXSession* session, VXBytes exportedKey, VXUINT32 flags)
{
    // The OpenPGP form is refused because this half does not know the key id that the packet
    // header is checked against.
    VX_RAISE_IF(flags & IMPORT_EXPORT_PGP, VX_E_INVALID_PARAMETER);
    return importKeyZIP(vxGetCryptoProvider(session), *createPrivateTransform(flags), exportedKey);
}

VXKeyPair::PrivateKey& VXKeyPair::PublicPrivateKey::getPrivate()
{
    // This default serves halves that have no private part; one that has it must override the
    // method.
    vxRaise(VX_E_INVALID_SEQUENCE);
}

void VXKeyPair::PublicPrivateKey::exportKey(VXSession* session, const VXCryptoKey* key, VXBuffer& out, VXUINT32 flags)
{
    VX_RAISE_IF(!session || !key || (flags & IMPORT_EXPORT_PGP), VX_E_INVALID_PARAMETER);
    out = exportKeyZIP(*createPublicTransform(flags), *key);
}

const char* VXKeyPair::PublicPrivateKey::getPublicKeyAlgorithmOid() const
{
    // The algorithm number is used directly as an index, so the table must keep the order of the
    // enumeration and gain a row with each new value. The OID of an unknown algorithm is null.
    return kAlgorithmNames[getPublicAlgorithm()].oid;
}

VXCSTR VXKeyPair::PublicPrivateKey::getPublicKeyAlgorithmName() const
{
    return kAlgorithmNames[getPublicAlgorithm()].name;
}

VXUINT32 VXKeyPair::PublicPrivateKey::getMinHashLength() const
{
    if (getPublicAlgorithm() != PUBLIC_KEY_ECC)
        return 0;
    // The curves of 256, 384 and 521 bits go with SHA-256, SHA-384 and SHA-512.
    constexpr VXUINT32 kLongestDigest = 512;
    // Only the curve of 521 bits is affected by the limit: it asks for 512 bits, while 256 and 384
    // stay as they are.
    return std::min(getPublicKeyLength(), kLongestDigest);
}

VXUINT32 VXKeyPair::PublicPrivateKey::getMinKeyLength() const
{
    constexpr VXUINT32 kAes128 = 128;
    constexpr VXUINT32 kAes256 = 256;
    if (getPublicAlgorithm() != PUBLIC_KEY_ECC)
        return 0;
    // A curve is as strong as a symmetric key of half its length.
    return getPublicKeyLength() / 2 <= kAes128 ? kAes128 : kAes256;
}

VXBOOL VXKeyPair::signHash(VXSession* session, VXHash* hash, VXBuffer& signature, VXUINT32 flags, VXCSTR password)
{
    // The digest is bound to its algorithm by now and cannot be changed, so a hash that
    // adjustAlgorithm would replace for this key is refused. Callers have to adjust the algorithm
    // before they create the hash.
    VX_RAISE_IF(!hash || hash->getAlgorithmID() != adjustAlgorithm(this, hash->getAlgorithmID()),
                VX_E_INVALID_PARAMETER);
    requireFIPSPermission(this, VXCertificate::FLAG_CAN_FIPS_SIGN);
    return getPrivateKey(session, password)->getPrivate().signHash(session, hash, signature, flags);
}

VXBOOL VXKeyPair::verifyHash(VXSession* session, VXHash* hash, VXBytes signature, VXUINT32 flags)
{
    requireFIPSPermission(this, VXCertificate::FLAG_CAN_FIPS_VERIFY);
    return getPublicKey()->verifyHash(session, hash, signature, flags);
}

void VXKeyPair::exportKey(VXSession* session, const VXCryptoKey* key, VXBuffer& out, VXUINT32 flags)
{
    requireFIPSPermission(this, VXCertificate::FLAG_CAN_FIPS_ENCRYPT);
    VX_RAISE_IF(!key, VX_E_INVALID_PARAMETER);
    if (flags & IMPORT_EXPORT_PGP)
        out = exportKeyPGP(*getPublicKey()->createPublicTransform(flags), *key, getKeyIdPGP(), getPublicAlgorithmPGP());
    else
        getPublicKey()->exportKey(session, key, out, flags);
}

VXCryptoKeyPtr VXKeyPair::importKey(VXSession* session, VXBytes exportedKey, VXUINT32 flags, VXCSTR password)
{
    requireFIPSPermission(this, VXCertificate::FLAG_CAN_FIPS_DECRYPT);
    if (!(flags & IMPORT_EXPORT_PGP))
        return getPrivateKey(session, password)->getPrivate().importKey(session, exportedKey, flags);
    // The header is checked before the private key is requested, so a packet for another recipient
    // gives null without the password being used.
    if (!validateHeaderPGP(exportedKey, getKeyIdPGP(), getPublicAlgorithmPGP()))
        return nullptr;
    const VXCryptoProvider& provider = vxGetCryptoProvider(session);
    return importKeyPGP(provider, *getPrivateKey(session, password)->getPrivate().createPrivateTransform(flags),
                        exportedKey);
}

VXUINT16 VXKeyPair::adjustAlgorithm(const VXKeyPair* keyPair, VXUINT16 alg)
{
    // Without a key pair or public key there is nothing to adapt to, and the algorithm is returned
    // unchanged. Hashes are measured against the digest length, all other algorithms against the
    // symmetric key length; both minimums are 0 for keys that are not on a curve.
    const PublicPrivateKeyPtr key = keyPair ? keyPair->getPublicKey() : nullptr;
    if (!key)
        return alg;
    return vxAdjustAlgorithm(vxGetDefaultProvider(),
                             vxIsHashAlg(alg) ? key->getMinHashLength() : key->getMinKeyLength(), alg);
}

VXUINT32 VXKeyPair::exportKey(VXSession* session, VXCertificateStore* store, const VXCryptoKey* key, VXBuffer& out,
                              VXUINT32 flags)
{
    VX_RAISE_IF(!session, VX_E_INVALID_PARAMETER);
    if (!key || !store)
        return 0;
    VX_RAISE_IF(!(flags & IMPORT_EXPORT_PGP), VX_E_INVALID_PARAMETER);
    const VXCertificateList recipients = store->getCertificates(VX_CERTS_OPENPGP);
    for (const VXCertificatePtr& recipient : recipients) {
        // The single export replaces the contents of its buffer, so each packet is made separately
        // and then appended. What `out` held before is kept, and if one recipient fails, the
        // packets of those before it remain there.
        VXBuffer packet;
        recipient->getKeyPair().exportKey(session, key, packet, flags);
        out.appendData(packet);
    }
    return static_cast<VXUINT32>(recipients.size());
}
