/*
 * Derives the cipher key, the MAC key and the header of a WinZip AES entry from a password, and
 * lets the owners of certificates get the same keys without it. `create` and `open` both go
 * through `derive`, the one with a random salt, the other with the salt of an existing header.
 * `saveRecipients` wraps both keys with a random key and wraps that for each recipient; `recover`
 * undoes this with a private key.
 */
#include "zip/security/WinZipAesKeys.h"

#include "zip/records/ZipEncryptionRecords.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXCryptoProvider.h>
#include <Arcavel/VXHash.h>

#include <algorithm>
#include <climits>

namespace {

// Fixed by the WinZip AES format, like SHA-1 in `derive`: with another count, the keys of existing
// entries would come out differently.
constexpr VXUINT32 kIterations = 1000;
constexpr VXUINT32 kVerifierSize = 2;

VXUINT32 saltSize(VXUINT32 keyLength)
{
    // Half the key's length in bytes: 8, 12 or 16 for 128, 192 or 256 bits, so that `headerSize`
    // gives 10, 14 or 18.
    return keyLength / CHAR_BIT / 2;
}

VX_ENCRYPT_METHOD cipherOf(VXUINT32 keyLength)
{
    return keyLength == 128 ? VX_ENCRYPT_METHOD_AES128
                            : (keyLength == 192 ? VX_ENCRYPT_METHOD_AES192 : VX_ENCRYPT_METHOD_AES256);
}

WinZipAesKeys derive(VXSession* session, VXBytes password, VXUINT32 keyLength, VXBytes salt)
{
    // Both ways from a password meet this check; `recover` does not come through here.
    VX_RAISE_IF(vxIsFIPS(), VX_E_CRYPTO_NOT_FIPS);
    const VXCryptoProvider& provider = vxGetCryptoProvider(session);
    const VXUINT32 keySize = keyLength / CHAR_BIT;
    VXSimpleSecureBuffer rest;
    // Receives what the derivation yields beyond the cipher key. For 256 bits that is 34 bytes: 32
    // for the MAC key, then the two of the verifier.
    rest.resize(keySize + kVerifierSize);

    WinZipAesKeys keys;
    keys.cipherKey = provider.createKey(cipherOf(keyLength), password, {salt, kIterations, VX_HASH_ALG_SHA1}, keyLength,
                                        VX_ENCRYPT_MODE_CBC, &rest);
    // A key object like the other, so that `saveRecipients` can wrap it, though it only serves the
    // HMAC. The mode given to either key does not matter to `WinZipAesStream`, which takes their
    // raw bytes.
    keys.macKey = provider.createKey(cipherOf(keyLength), rest.bytes().first(keySize), keyLength, VX_ENCRYPT_MODE_CBC);
    ByteWriter(keys.header).bytes(salt).bytes(rest.bytes().last(kVerifierSize));
    return keys;
}

std::optional<WinZipAesKeys> unwrapKeys(const ZipPrivateKeys& privateKeys, VXCertificate& owner, VXBytes keyBlock,
                                        VXUINT32 flags, VXUINT32 keyLength)
{
    ByteReader fields(keyBlock, VX_E_CRYPTO_IMPORT_KEY);
    const VXCryptoKeyPtr wrappingKey = privateKeys.unwrap(owner, fields.bytes(fields.u16le()), flags);
    if (!wrappingKey)
        return std::nullopt;
    const VXCryptoAlgPtr cipher = vxGetDefaultProvider()->createAlgorithm(cipherOf(keyLength), keyLength);
    // Both wrapped keys have the same length, so each is half of what remains. Braces evaluate
    // from left to right, which keeps the reads in the order of the block. The header stays empty,
    // as the block holds no salt.
    return WinZipAesKeys{wrappingKey->unwrap(cipher, fields.bytes(fields.remaining() / 2), VX_ENCRYPT_MODE_CBC),
                         wrappingKey->unwrap(cipher, fields.rest(), VX_ENCRYPT_MODE_CBC),
                         {}};
}

} // namespace

VXUINT32 WinZipAesKeys::headerSize(VXUINT32 keyLength)
{
    return saltSize(keyLength) + kVerifierSize;
}

WinZipAesKeys WinZipAesKeys::create(VXSession* session, VXBytes password, VXUINT32 keyLength)
{
    VXBuffer salt;
    vxGetRandom(session, salt, saltSize(keyLength));
    return derive(session, password, keyLength, salt);
}

std::optional<WinZipAesKeys> WinZipAesKeys::open(VXSession* session, VXBytes password, VXUINT32 keyLength,
                                                 VXBytes header)
{
    VX_RAISE_IF(header.size() != headerSize(keyLength), VX_E_CRYPTO_MISSING_HEADER, "len != headerSize");
    WinZipAesKeys keys = derive(session, password, keyLength, header.first(saltSize(keyLength)));
    // The salt was copied from `header`, so only the two verifier bytes can differ. About one
    // wrong password in 65536 gets past this, and is noticed only by the authentication code.
    return std::ranges::equal(keys.header, header) ? std::optional(std::move(keys)) : std::nullopt;
}

VXBuffer WinZipAesKeys::saveRecipients(VXSession* session, VXUINT32 flags, const VXCertificateList& recipients,
                                       VXCertificateList& unusable) const
{
    // Made afresh for each call. The entry's keys are wrapped just once with it, and only this key
    // is wrapped for every recipient.
    const VXCryptoKeyPtr wrappingKey =
        vxGetCryptoProvider(session).generateRandomKey(VX_ENCRYPT_METHOD_AES256, 0, VX_ENCRYPT_MODE_CBC);
    VXBuffer wrappedCipherKey;
    VXBuffer wrappedMacKey;
    wrappingKey->wrap(cipherKey, wrappedCipherKey);
    wrappingKey->wrap(macKey, wrappedMacKey);

    ZipAesRecipients record;
    record.flags = flags & VX_ENCRYPT_FLAG_SMARTCARD;
    std::vector<ZipWrappedKey> keys = vxZipWrapKey(session, *wrappingKey, flags, recipients, unusable);
    for (auto& [keyHash, keyBlob] : keys) {
        VXBuffer block;
        // The length in front tells `unwrapKeys` where the recipient's blob ends and the two
        // wrapped keys begin.
        ByteWriter(block).u16le(keyBlob.size()).bytes(keyBlob).bytes(wrappedCipherKey).bytes(wrappedMacKey);
        keyBlob = std::move(block);
        record.recipients.push_back({keyHash, keyBlob});
    }
    return keys.empty() ? VXBuffer() : record.save();
}

std::optional<WinZipAesKeys> WinZipAesKeys::recover(const ZipPrivateKeys& privateKeys, VXBytes extraField,
                                                    VXUINT32 keyLength)
{
    const ZipAesRecipients record = ZipAesRecipients::find(extraField);
    for (const auto& [keyHash, keyBlock] : record.recipients) {
        try {
            const VXCertificatePtr owner = privateKeys.find(keyHash);
            // The first block that yields keys ends the search; a recipient without a matching
            // certificate here is passed over.
            if (auto keys = owner ? unwrapKeys(privateKeys, *owner, keyBlock, record.flags, keyLength) : std::nullopt)
                return keys;
        } catch (const VXException& failure) {
            // The password still opens an entry whose key block is damaged.
            if (failure.getStatus() == VX_E_ABORT)
                throw;
        }
    }
    return std::nullopt;
}
