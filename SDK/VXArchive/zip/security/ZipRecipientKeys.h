#pragma once

#include <Arcavel/VXCertificate.h>
#include <Arcavel/VXCryptoKey.h>

/// A key, wrapped for one recipient.
struct ZipWrappedKey {
    VXBuffer keyHash; ///< The SHA-1 of the recipient's public key.
    VXBuffer keyBlob;
};

/// Wraps `key` for every recipient whose public key can do that, and appends the others to `unusable`.
/// `flags` are `VX_ENCRYPT_FLAG_*` bits.
std::vector<ZipWrappedKey> vxZipWrapKey(VXSession* session, const VXCryptoKey& key, VXUINT32 flags,
                                        const VXCertificateList& recipients, VXCertificateList& unusable);

/// The private keys that a user has at hand.
class ZipPrivateKeys {
public:
    ZipPrivateKeys(VXSession* session, const VXCertificateStore& store);

    /// The owner of the public key with that hash; may be empty.
    VXCertificatePtr find(VXBytes keyHash) const;
    /// Empty when the blob was not made for that certificate, or its private key cannot be had.
    /// An abort, and a key that FIPS mode forbids, are raised.
    VXCryptoKeyPtr unwrap(VXCertificate& owner, VXBytes keyBlob, VXUINT32 flags) const;

private:
    VXSession* m_session;
    std::vector<std::pair<VXBuffer, VXCertificatePtr>> m_owners;
};
