#include "zip/security/ZipRecipientKeys.h"

#include "zip/records/ZipEncryptionRecords.h"

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXKeyPair.h>

#include <algorithm>

namespace {

VXUINT32 paddingOf(VXUINT32 flags)
{
    return flags & VX_ENCRYPT_FLAG_SMARTCARD ? 0 : VXKeyPair::IMPORT_EXPORT_OAEP;
}

} // namespace

std::vector<ZipWrappedKey> vxZipWrapKey(VXSession* session, const VXCryptoKey& key, VXUINT32 flags,
                                        const VXCertificateList& recipients, VXCertificateList& unusable)
{
    std::vector<ZipWrappedKey> keys;
    for (const VXCertificatePtr& recipient : recipients) {
        try {
            ZipWrappedKey wrapped{recipient->blob(VX_CERT_PUBLIC_KEY_HASH), {}};
            VX_RAISE_IF(wrapped.keyHash.size() != ZIP_RECIPIENT_HASH_SIZE, VX_E_CRYPTO_EXPORT_KEY);
            recipient->getKeyPair().exportKey(session, &key, wrapped.keyBlob, paddingOf(flags));
            keys.push_back(std::move(wrapped));
        } catch (const VXException&) {
            unusable.push_back(recipient);
        }
    }
    return keys;
}

ZipPrivateKeys::ZipPrivateKeys(VXSession* session, const VXCertificateStore& store) : m_session(session)
{
    for (const VXCertificatePtr& owner : store.getCertificates(VX_CERTS_WITH_PRIVATE_KEY))
        m_owners.emplace_back(owner->blob(VX_CERT_PUBLIC_KEY_HASH), owner);
}

VXCertificatePtr ZipPrivateKeys::find(VXBytes keyHash) const
{
    for (const auto& [hash, owner] : m_owners) {
        if (!keyHash.empty() && std::ranges::equal(hash, keyHash))
            return owner;
    }
    return nullptr;
}

VXCryptoKeyPtr ZipPrivateKeys::unwrap(VXCertificate& owner, VXBytes keyBlob, VXUINT32 flags) const
{
    try {
        return owner.getKeyPair().importKey(m_session, keyBlob, paddingOf(flags));
    } catch (const VXException& failure) {
        if (failure.getStatus() == VX_E_ABORT || failure.getStatus() == VX_E_CRYPTO_NOT_FIPS)
            throw;
        return nullptr;
    }
}
