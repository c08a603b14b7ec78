#pragma once

// The extra records that say how an entry is encrypted, and for whom.

#include <Arcavel/VXCompressMethod.h>
#include <Arcavel/VXCryptoAlg.h>

#include <optional>
#include <vector>

/// What an entry reports when its records do not tell the method.
inline constexpr auto ZIP_ENCRYPT_METHOD_UNKNOWN = static_cast<VX_ENCRYPT_METHOD>(0xFFFF);

/// Whether the method is a cipher of strong encryption.
constexpr bool vxIsStrongMethod(VX_ENCRYPT_METHOD method)
{
    return method > VX_ENCRYPT_METHOD_AE2;
}

/// Recipients are known by the SHA-1 of their public keys.
inline constexpr VXUINT16 ZIP_RECIPIENT_HASH_SIZE = 20;

/// The WinZip AES record.
struct ZipAesRecord {
    VXUINT16 vendorVersion = 0;
    VXUINT16 vendor = 0;
    VXBYTE strength = 0;
    VX_COMPRESS_METHOD realMethod = VX_COMPRESS_METHOD_STORE;

    /// `method` is AE-1 or AE-2. A key length that they do not have becomes 256 bits.
    static ZipAesRecord make(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VX_COMPRESS_METHOD realMethod);
    /// The record in an extra field, unless it is missing or has the wrong size.
    static std::optional<ZipAesRecord> find(VXBytes extraField);
    VXBuffer save() const;

    VX_ENCRYPT_METHOD encryptMethod() const;
    /// In bits; 0 for an unknown strength.
    VXUINT32 keyLength() const;
    /// AE-2 stores no CRC, which would give small files away.
    bool omitsCrc() const;
};

/// The record that gives the keys of a WinZip AES entry to its recipients.
struct ZipAesRecipients {
    struct Recipient {
        VXBytes keyHash;
        VXBytes keyBlock;
    };

    VXUINT16 flags = 0; ///< The VX_ENCRYPT_FLAG bits that say how the keys are wrapped.
    std::vector<Recipient> recipients;

    /// As many recipients as the record in an extra field holds whole, viewed inside that field.
    static ZipAesRecipients find(VXBytes extraField);
    /// Raises `VX_E_ZIP_EXTRA_TOO_LARGE` for more recipients than the record can count.
    VXBuffer save() const;
};

/// The strong-encryption record of a central header.
struct ZipStrongRecord {
    VX_ENCRYPT_METHOD algorithm = VX_ENCRYPT_METHOD_NONE;
    VXUINT16 keyLength = 0;
    VXUINT16 flags = 0;
    VXUINT16 hashAlg = 0;
    VXUINT16 hashSize = 0;
    VXBytes recipientHashes; ///< Back to back; empty when the list is cut short.

    /// Raises `VX_E_ZIP_CENTRAL_HEADER` for a record that is too short or of a later format.
    static ZipStrongRecord load(VXBytes record);
    VXBuffer save() const;

    VXUINT32 recipientCount() const { return hashSize == 0 ? 0 : recipientHashes.size() / hashSize; }
};
