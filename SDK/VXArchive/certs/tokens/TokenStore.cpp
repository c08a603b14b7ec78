/*
 * Builds a memory store from the certificates and public keys on the tokens that the loaded
 * modules can reach. Each slot gets a key object that owns the session with its token, and each
 * usable object on the token becomes a certificate tied to that key object. Decrypting and signing
 * later go back to the token, where the object's id, carried as the serial, picks the private key.
 */
#include "certs/tokens/Token.h"
#include "certs/tokens/TokenProviders.h"
#include "crypto/KeyImport.h"

#include <Arcavel/VXPrivateKey.h>

#include <algorithm>

namespace {

// Stands in for bare keys and for certificates whose key usage reads as 0.
constexpr VXUINT32 kAnyUsage = VX_KEY_USAGE_DIGITAL_SIGNATURE | VX_KEY_USAGE_KEY_ENCIPHERMENT;

/// The keys of one token; `PublicData::serial` says which.
class TokenKeys final : public VXPrivateKey {
public:
    // Raises when the slot has no usable token, which makes the loop over the slots pass on to the
    // next.
    explicit TokenKeys(std::shared_ptr<TokenModule> module, CK_SLOT_ID slot) : m_token(std::move(module), slot) {}

    Token& token() { return m_token; }

    VXUINT32 decrypt(VXSession* session, VXBytes block, VXBuffer& out, const PublicData& key, VXUINT32 flags) override
    {
        // A refusal by the token shows as an empty result and a size of 0; only login trouble or a
        // missing key raises.
        out = m_token.decrypt(session, key.serial, block, flags & VXKeyPair::IMPORT_EXPORT_OAEP);
        return out.size();
    }

    VXUINT32 sign(VXSession* session, VXUINT32, VXBytes digestInfo, VXBuffer& out, const PublicData& key) override
    {
        out = m_token.sign(session, key.serial, digestInfo);
        // Unlike a failed decryption, an empty signature is raised, so that it cannot be taken for
        // a result.
        VX_RAISE_IF(out.isEmpty(), VX_E_CRYPTO_ERROR, "the token refused to sign");
        return out.size();
    }

    // The private key is used only by way of the token, so there is nothing to hand out.
    EXPORT_FORM exportPrivate(VXSession*, const PublicData&, VXBuffer&) override { return EXPORT_NOTHING; }

private:
    Token m_token;
};

/// A certificate is shown as it is, a bare key as an OpenPGP key.
VXPrivateKey::PublicData describe(VXSession* session, const Token& token, const Token::PublicObject& object)
{
    VXPrivateKey::PublicData data;
    data.name = object.label.isEmpty() ? token.getLabel() : object.label;
    data.altName = token.getLabel();
    data.serial = object.id;
    data.keyUsage = kAnyUsage;
    if (const VXCertificatePtr certificate = vxCreateCertificateOpenSSL(session, object.certificate, nullptr)) {
        data.type = VX_CERT_TYPE_X509;
        data.certData = object.certificate;
        if (const VXUINT32 usage = certificate->number(VX_CERT_KEY_USAGE))
            data.keyUsage = usage;
    } else if (!object.modulus.isEmpty()) {
        data.pgpFlags = VXPrivateKey::PGP_VERSION_4;
        vxCreatePublicKeyRSA(object.modulus, object.exponent)->getPublicKeyInfo(data.publicKey);
    }
    return data;
}

void addCertificatesOf(VXSession* session, TokenKeys& keys, VXCertificateStore& store)
{
    std::vector<Token::PublicObject> objects = keys.token().list(CKO_CERTIFICATE);
    for (Token::PublicObject& key : keys.token().list(CKO_PUBLIC_KEY)) {
        // A public key is left out when an object with its id is already listed. With certificates
        // 1 and 2 and public keys 2 and 3, only key 3 is added.
        if (std::ranges::count(objects, key.id, &Token::PublicObject::id) == 0)
            objects.push_back(std::move(key));
    }
    for (const Token::PublicObject& object : objects) {
        // Caught for each object, so that one that cannot be used does not cost the others.
        try {
            // Without an id there is no telling which private key is meant.
            if (!object.id.isEmpty())
                store.add(vxCreateCertificateEx(session, describe(session, keys.token(), object), &keys));
        } catch (const VXException&) {
            // Tokens also hold the certificates of authorities, and keys that are not RSA.
        }
    }
}

} // namespace

VXCertificateStorePtr vxCreateCertificateStorePKCS11(VXSession* session)
{
    // This raises for a null session, before the session is dereferenced below.
    const VXCertificateStorePtr store = vxCreateCertificateStore(session, VX_STORE_MEMORY);
    for (const std::shared_ptr<TokenModule>& module : vxGetTokenModules(*session)) {
        for (const CK_SLOT_ID slot : module->slots()) {
            try {
                addCertificatesOf(session, *vxMake<TokenKeys>(module, slot), *store);
            } catch (const VXException&) {
                // A blank token, or one that was pulled out meanwhile.
            }
        }
    }
    // Without a single certificate the caller gets an empty pointer, not an empty store.
    return store->getCertificates().empty() ? nullptr : store;
}
