#pragma once

#include "zip/security/ZipRecipientKeys.h"

#include <optional>

/// The two keys of one WinZip AES entry, and the header that precedes its data.
struct WinZipAesKeys {
    VXCryptoKeyPtr cipherKey;
    VXCryptoKeyPtr macKey;
    VXBuffer header; ///< The salt, and two bytes that tell most wrong passwords.

    /// `keyLength` is in bits: 128, 192 or 256.
    static VXUINT32 headerSize(VXUINT32 keyLength);

    /// With a new salt. FIPS mode refuses this and the next with `VX_E_CRYPTO_NOT_FIPS`.
    static WinZipAesKeys create(VXSession* session, VXBytes password, VXUINT32 keyLength);
    /// Nothing when the password is wrong.
    static std::optional<WinZipAesKeys> open(VXSession* session, VXBytes password, VXUINT32 keyLength, VXBytes header);

    /// The data of the extra record from which the recipients can recover the keys; empty when none of them has a
    /// usable public key. Those who have not are appended to `unusable`.
    VXBuffer saveRecipients(VXSession* session, VXUINT32 flags, const VXCertificateList& recipients,
                            VXCertificateList& unusable) const;
    /// The reverse, from an entry's extra field. Nothing when none of the private keys fits.
    static std::optional<WinZipAesKeys> recover(const ZipPrivateKeys& privateKeys, VXBytes extraField,
                                                VXUINT32 keyLength);
};
