/*
 * Converts three encryption records between their bytes and plain structs. The two AES records are
 * looked up by id in an entry's extra field, where a missing or malformed one yields nothing or
 * only what could be read whole; the strong-encryption record is handed its data directly and
 * raises an error when the fixed part is unusable. Each save() returns the record's data alone,
 * without id and size. Hashes and key blocks that were read are views, so the bytes they came from
 * must outlive the struct.
 */
#include "zip/records/ZipEncryptionRecords.h"

#include "zip/records/ZipExtraField.h"
#include "zip/records/ZipFormat.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>

#include <algorithm>

namespace {

constexpr std::size_t kAesRecordSize = 7;
constexpr VXUINT16 kAesVendor = 0x4541; // "AE"
constexpr VXUINT16 kVendorVersionAE1 = 1;
constexpr VXUINT16 kVendorVersionAE2 = 2;
// In bits, indexed by the strength byte. Index 0 is no valid strength, so the search in make()
// starts at 1.
constexpr VXUINT32 kKeyLengthOfStrength[] = {0, 128, 192, 256};
constexpr VXBYTE kHighestStrength = std::size(kKeyLengthOfStrength) - 1;

constexpr VXUINT16 kAesRecipientsVersion = 1;
constexpr VXUINT16 kLatestAesRecipientsVersion = 2;
// Version, flags, reserved bytes and the count: 2 + 2 + 3 + 1.
constexpr std::size_t kAesRecipientsHeadSize = 8;
constexpr VXUINT32 kAesRecipientsReserved = 3;

constexpr VXUINT16 kCentralFormat = 2;

} // namespace

ZipAesRecord ZipAesRecord::make(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VX_COMPRESS_METHOD realMethod)
{
    // The range stops before the last entry, so a length that is not found ends on that entry's
    // index: 192 gives strength 2, while 256 and 100 both give 3.
    const auto* match = std::find(kKeyLengthOfStrength + 1, kKeyLengthOfStrength + kHighestStrength, keyLength);
    return {method == VX_ENCRYPT_METHOD_AE1 ? kVendorVersionAE1 : kVendorVersionAE2, kAesVendor,
            static_cast<VXBYTE>(match - kKeyLengthOfStrength), realMethod};
}

std::optional<ZipAesRecord> ZipAesRecord::find(VXBytes extraField)
{
    const std::optional<VXBytes> data = vxGetExtraFieldData(ZIP_EXTRA_WINZIP_AES, extraField);
    if (!data || data->size() != kAesRecordSize)
        return std::nullopt;
    ByteReader fields(*data);
    // Braces evaluate their initializers from left to right, which these successive reads depend
    // on.
    return ZipAesRecord{fields.u16le(), fields.u16le(), fields.u8(), VX_COMPRESS_METHOD{fields.u16le()}};
}

VXBuffer ZipAesRecord::save() const
{
    VXBuffer data;
    ByteWriter(data).u16le(vendorVersion).u16le(vendor).u8(strength).u16le(realMethod);
    return data;
}

VX_ENCRYPT_METHOD ZipAesRecord::encryptMethod() const
{
    if (vendorVersion == kVendorVersionAE1)
        return VX_ENCRYPT_METHOD_AE1;
    return vendorVersion == kVendorVersionAE2 ? VX_ENCRYPT_METHOD_AE2 : ZIP_ENCRYPT_METHOD_UNKNOWN;
}

VXUINT32 ZipAesRecord::keyLength() const
{
    // The strength can be any byte of a file, so it is checked before it serves as an index.
    return strength <= kHighestStrength ? kKeyLengthOfStrength[strength] : 0;
}

bool ZipAesRecord::omitsCrc() const
{
    return vendorVersion == kVendorVersionAE2 && vendor == kAesVendor;
}

ZipAesRecipients ZipAesRecipients::find(VXBytes extraField)
{
    ZipAesRecipients result;
    // A missing record becomes an empty view, which the size test then turns away like a short
    // one.
    ByteReader fields(vxGetExtraFieldData(ZIP_EXTRA_AES_RECIPIENTS, extraField).value_or(VXBytes()));
    if (fields.remaining() < kAesRecipientsHeadSize)
        return result;
    const VXUINT16 version = fields.u16le();
    if (version < kAesRecipientsVersion || version > kLatestAesRecipientsVersion)
        return result;

    result.flags = fields.u16le();
    fields.skip(kAesRecipientsReserved);
    for (VXBYTE count = fields.u8(); count > 0 && fields.remaining() >= sizeof(VXUINT16); --count) {
        const VXUINT16 size = fields.u16le();
        // A size of 20 leaves an empty key block; with 19 the subtraction below would wrap around.
        // Recipients read before the bad one are kept.
        if (size > fields.remaining() || size < ZIP_RECIPIENT_HASH_SIZE)
            break;
        result.recipients.push_back(
            {fields.bytes(ZIP_RECIPIENT_HASH_SIZE), fields.bytes(size - ZIP_RECIPIENT_HASH_SIZE)});
    }
    return result;
}

VXBuffer ZipAesRecipients::save() const
{
    VX_RAISE_IF(recipients.size() > UINT8_MAX, VX_E_ZIP_EXTRA_TOO_LARGE);
    VXBuffer data;
    ByteWriter out(data);
    out.u16le(kAesRecipientsVersion).u16le(flags).zeros(kAesRecipientsReserved).u8(recipients.size());
    for (const auto& [keyHash, keyBlock] : recipients)
        out.u16le(keyHash.size() + keyBlock.size()).bytes(keyHash).bytes(keyBlock);
    return data;
}

ZipStrongRecord ZipStrongRecord::load(VXBytes data)
{
    VX_RAISE_IF(data.size() < 4 * sizeof(VXUINT16), VX_E_ZIP_CENTRAL_HEADER, "dataLen < 4*sizeof(VXUINT16)");
    ByteReader fields(data);
    const VXUINT16 format = fields.u16le();
    VX_RAISE_IF(format > kCentralFormat, VX_E_ZIP_CENTRAL_HEADER, "ver > VXCryptoMethod::CENTRAL_FORMAT");

    ZipStrongRecord record;
    record.algorithm = VX_ENCRYPT_METHOD{fields.u16le()};
    record.keyLength = fields.u16le();
    record.flags = fields.u16le();
    // Without recipients save() ends after the count, leaving 4 bytes here where 8 are needed, so
    // such a record returns with an empty list.
    if (format != kCentralFormat || fields.remaining() < sizeof(VXUINT32) + 2 * sizeof(VXUINT16))
        return record;

    // Held in 64 bits so that the product with a 16-bit hash size cannot overflow.
    if (const VXUINT64 count = fields.u32le(); count > 0) {
        record.hashAlg = fields.u16le();
        record.hashSize = fields.u16le();
        // When the hashes do not fit, the list stays empty and recipientCount() gives 0, though
        // the algorithm and size are kept.
        if (count * record.hashSize <= fields.remaining())
            record.recipientHashes = fields.bytes(count * record.hashSize);
    }
    return record;
}

VXBuffer ZipStrongRecord::save() const
{
    VXBuffer data;
    ByteWriter out(data);
    out.u16le(kCentralFormat).u16le(algorithm).u16le(keyLength).u16le(flags).u32le(recipientCount());
    if (recipientCount() > 0)
        out.u16le(hashAlg).u16le(hashSize).bytes(recipientHashes);
    return data;
}
