/*
 * Wraps a session key for a recipient in one of two envelopes: a CryptoAPI simple blob for ZIP, or
 * an OpenPGP session key packet. The public-key operation comes in as a transform, so the code
 * here only builds and checks the framing around it. Import reverses export: the header is read,
 * the rest deciphered, and a key created from the result. importKeyPGP skips the header that
 * validateHeaderPGP judges, so that check belongs before it.
 */
#include "crypto/SessionKeyFormats.h"

#include "crypto/OpenPGPNumbers.h"

#include <Arcavel/VXDataTransform.h>
#include <Arcavel/VXOpenPGPKey.h>

#include <algorithm>
#include <numeric>

namespace {

constexpr VXBYTE CAPI_SIMPLE_BLOB = 0x01;
constexpr VXBYTE CAPI_SIMPLE_BLOB_VERSION_2 = 0x02;
constexpr VXUINT32 CAPI_RESERVED_SIZE = 2;
constexpr VXUINT32 CAPI_RSA_KEY_EXCHANGE = 0xA400;
// Type and version, two reserved bytes, then two algorithm ids of four bytes each: 1 + 1 + 2 + 4 +
// 4.
constexpr VXUINT32 CAPI_HEADER_SIZE = 12;

/// Tag 1 in the old header format, with a length of two bytes.
constexpr VXBYTE PGP_SESSION_KEY_PACKET = 0x85;
constexpr VXBYTE PGP_SESSION_KEY_VERSION = 3;
/// The version, the key id and the algorithm.
constexpr VXUINT32 PGP_HEADER_SIZE = 10;
/// The cipher number before a session key and the checksum after it.
constexpr VXUINT32 PGP_KEY_FRAME_SIZE = 3;

VXSimpleSecureBuffer transformBlock(VXDataTransform& transform, VXBytes input)
{
    VX_RAISE_IF(input.empty(), VX_E_INVALID_PARAMETER);
    VXSimpleSecureBuffer output;
    // Room for the largest result, cut down afterwards to what the transform reports.
    output.allocate(transform.outputBlockSize());
    output.resize(
        transform.transform(input.data(), static_cast<VXUINT32>(input.size()), output.data(), output.size(), true));
    return output;
}

// The sum of the bytes modulo 65536: 0xFF, 0x01 and 0x02 give 0x0102.
VXUINT16 checksumOf(VXBytes key)
{
    return static_cast<VXUINT16>(std::accumulate(key.begin(), key.end(), 0U));
}

// A 16-byte key becomes 19 bytes: the cipher number, the key, and the checksum, which covers the
// key alone.
VXSimpleSecureBuffer prepKeyMaterialPGP(const VXCryptoKey& key)
{
    VXSimpleSecureBuffer block;
    ByteWriter(block)
        .u8(vxCALG2PGPCrypt(key.getAlgorithm()->id()))
        .bytes(key.getKeyData())
        .u16be(checksumOf(key.getKeyData()));
    return block;
}

/// Returns the key in `block`, and its algorithm in `alg`.
VXBytes validateKeyMaterialPGP(VXBytes block, VXUINT32& alg)
{
    // Keeps the subtraction below from wrapping around.
    VX_RAISE_IF(block.size() < PGP_KEY_FRAME_SIZE, VX_E_CRYPTO_IMPORT_KEY);
    ByteReader reader(block);
    const VXBYTE cipher = reader.u8();
    // A view into `block`, which must therefore outlive the returned key.
    const VXBytes key = reader.bytes(block.size() - PGP_KEY_FRAME_SIZE);
    VX_RAISE_IF(reader.u16be() != checksumOf(key), VX_E_CRYPTO_IMPORT_KEY);
    alg = vxPGPCrypt2CALG(cipher);
    // The key's length follows from the block's, so it has to agree with the cipher the block
    // names.
    VX_RAISE_IF(key.size() != vxGetKeyLen(alg), VX_E_CRYPTO_IMPORT_KEY);
    return key;
}

} // namespace

VXBuffer exportKeyZIP(VXDataTransform& transform, const VXCryptoKey& key)
{
    VXBuffer blob;
    ByteWriter writer(blob);
    writer.u8(CAPI_SIMPLE_BLOB).u8(CAPI_SIMPLE_BLOB_VERSION_2).zeros(CAPI_RESERVED_SIZE);
    writer.u32le(key.getAlgorithm()->id()).u32le(CAPI_RSA_KEY_EXCHANGE);
    writer.bytes(transformBlock(transform, key.getKeyData()));
    return blob;
}

// Returns the session key's algorithm id, which the blob stores unencrypted; importKeyZIP needs it
// to create the key.
VXUINT32 validateHeaderCAPI(VXBytes blob)
{
    ByteReader header(blob);
    VX_RAISE_IF(header.u8() != CAPI_SIMPLE_BLOB || header.u8() != CAPI_SIMPLE_BLOB_VERSION_2, VX_E_INVALID_PARAMETER);
    header.skip(CAPI_RESERVED_SIZE);
    const VXUINT32 alg = header.u32le();
    VX_RAISE_IF(header.u32le() != CAPI_RSA_KEY_EXCHANGE, VX_E_INVALID_PARAMETER);
    return alg;
}

VXCryptoKeyPtr importKeyZIP(const VXCryptoProvider& provider, VXDataTransform& transform, VXBytes blob)
{
    const VXCryptoAlgPtr alg = provider.createAlgorithm(validateHeaderCAPI(blob), 0);
    const VXSimpleSecureBuffer key = transformBlock(transform, blob.subspan(CAPI_HEADER_SIZE));
    // The blob records no mode or key length, so CBC is assumed and the length taken from the
    // algorithm.
    return provider.createKey(alg->id(), key, alg->length(), VX_ENCRYPT_MODE_CBC);
}

VXBuffer exportKeyPGP(VXDataTransform& transform, const VXCryptoKey& key, VXBytes keyId, VXBYTE publicAlgorithm)
{
    VX_RAISE_IF(keyId.size() != VX_PGP_KEY_ID_SIZE || publicAlgorithm == 0, VX_E_INVALID_PARAMETER);
    const VXSimpleSecureBuffer encrypted = transformBlock(transform, prepKeyMaterialPGP(key));
    VXBuffer packet;
    ByteWriter writer(packet);
    // The length counts from the version byte on, without tag and length field: 258 encrypted
    // bytes give 268, written as 0x010C.
    writer.u8(PGP_SESSION_KEY_PACKET).u16be(static_cast<VXUINT16>(PGP_HEADER_SIZE + encrypted.size()));
    writer.u8(PGP_SESSION_KEY_VERSION).bytes(keyId).u8(publicAlgorithm).bytes(encrypted);
    return packet;
}

// Tells whether a packet is meant for this key, returning false instead of raising, so a caller
// can go on to the next one. `body` begins at the version byte. A key id of all zeros is OpenPGP's
// way to leave the recipient unnamed, and therefore matches any key.
VXBOOL validateHeaderPGP(VXBytes body, VXBytes keyId, VXBYTE publicAlgorithm)
{
    if (body.size() < PGP_HEADER_SIZE || keyId.empty() || publicAlgorithm == 0)
        return false;
    ByteReader header(body);
    header.skip(sizeof PGP_SESSION_KEY_VERSION);
    const VXBytes recipient = header.bytes(VX_PGP_KEY_ID_SIZE);
    return header.u8() == publicAlgorithm &&
           (std::ranges::equal(recipient, keyId) || vxTrimLeadingZeros(recipient).empty());
}

VXCryptoKeyPtr importKeyPGP(const VXCryptoProvider& provider, VXDataTransform& transform, VXBytes body)
{
    ByteReader reader(body);
    reader.skip(PGP_HEADER_SIZE);
    // Stays in scope until the key is created, because `key` below points into it.
    const VXSimpleSecureBuffer block = transformBlock(transform, reader.rest());
    VXUINT32 alg = 0;
    const VXBytes key = validateKeyMaterialPGP(block, alg);
    // OpenPGP enciphers its data in CFB mode, unlike the CBC of importKeyZIP.
    return provider.createKey(alg, key, 0, VX_ENCRYPT_MODE_CFB);
}
