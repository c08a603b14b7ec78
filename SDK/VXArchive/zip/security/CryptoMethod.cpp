/*
 * Makes and opens the strong encryption of ZIP entries. For writing, init sets the algorithm and
 * flags, createMasterKey the master key, and createEncryptor then draws a new IV and seed for each
 * entry. For reading, load takes a decryption header apart, and the open methods pass candidate
 * master keys to openWith, which decrypts the seed, derives the entry key and has createDecryptor
 * test it by a CRC. Both directions must hash the IV before the seed and keep the same field
 * order, or neither can read what the other wrote.
 */
#include "zip/security/CryptoMethod.h"

#include "zip/records/ZipEncryptionRecords.h"
#include "zip/records/ZipFormat.h"
#include "zip/records/ZipRecordIO.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXCryptoProvider.h>
#include <Arcavel/VXHash.h>
#include <Arcavel/VXSession.h>

namespace {

constexpr VXUINT16 kDataFormat = 3;
constexpr VXUINT32 kIvSize = 16;
constexpr VXUINT32 kSeedSize = 128;
constexpr VXUINT32 kCheckSize = 128;
constexpr VXUINT32 kWrappingFlags = VX_ENCRYPT_FLAG_SMARTCARD | VX_ENCRYPT_FLAG_WIN2000;

VXSimpleSecureBuffer run(VXDataTransform& transform, VXBytes input, bool final)
{
    VXSimpleSecureBuffer output;
    // Two blocks of slack leave room for padding, and the second resize cuts the buffer to what
    // was written. For 128 bytes and blocks of 16, the buffer starts with 160.
    output.resize(input.size() + 2 * std::max(transform.outputBlockSize(), 1U));
    output.resize(transform.transform(input.data(), input.size(), output.data(), output.size(), final));
    return output;
}

/// A recipient's key blob cannot say how long a key of these ciphers is.
bool hasVariableKey(VXUINT32 algorithm)
{
    return algorithm == VX_ENCRYPT_METHOD_RC2 || algorithm == VX_ENCRYPT_METHOD_RC2_OLD ||
           algorithm == VX_ENCRYPT_METHOD_RC4;
}

} // namespace

VXCryptoMethodPtr vxCreateCryptoMethod(VXSession* session)
{
    return CryptoMethod::create(session);
}

CryptoMethodPtr CryptoMethod::create(VXSession* session)
{
    return vxMake<CryptoMethod>(session);
}

CryptoMethod::CryptoMethod(VXSession* session) : m_session(session), m_provider(vxGetCryptoProvider(session)) {}

CryptoMethod::~CryptoMethod() = default;

VXUINT16 CryptoMethod::versionToExtract() const
{
    return std::max<VXUINT16>(m_algorithm->version(), ZIP_VERSION_STRONG_ENCRYPTION);
}

// The 3DES flag changes the cipher of the master key alone; the entry's data stay with
// m_algorithm.
VXCryptoAlgPtr CryptoMethod::masterAlgorithm() const
{
    return m_flags & VX_ENCRYPT_FLAG_WIN2000 ? m_provider.createAlgorithm(VX_ENCRYPT_METHOD_3DES, 0) : m_algorithm;
}

VXCryptoKeyPtr CryptoMethod::deriveKey(const VXCryptoAlg& algorithm, VXBytes first, VXBytes second) const
{
    const VXHashPtr digest = m_provider.createHash(VX_HASH_ALG_SHA1);
    // Both parts are hashed as one message, in this order. A password comes alone; an entry key
    // takes the IV and then the seed.
    for (const VXBytes part : {first, second}) {
        if (!part.empty())
            digest->calculate(part.data(), part.size());
    }
    return m_provider.createKey(algorithm.id(), digest, algorithm.length());
}

void CryptoMethod::init(VXUINT32 flags, VXUINT32 algorithm, VXUINT32 keyLength)
{
    m_algorithm = m_provider.createAlgorithm(algorithm, keyLength);
    // The headers store the flags in 16 bits, so higher ones could not be read back.
    m_flags = flags & VXUINT16_MAX;
    // The order of the cases matters: RC4 with certificates gets the 3DES flag even in FIPS mode,
    // because the length of its own key would be lost.
    if (!(flags & VX_ENCRYPT_FLAG_CERTIFICATE))
        m_flags &= ~kWrappingFlags;
    else if (hasVariableKey(algorithm))
        m_flags |= VX_ENCRYPT_FLAG_WIN2000;
    else if (vxIsFIPS())
        m_flags &= ~VX_ENCRYPT_FLAG_WIN2000; // A validated module no longer encrypts with 3DES.
}

VXCertificateList CryptoMethod::createMasterKey(VXBytes password, const VXCertificateList& recipients)
{
    const VXCryptoAlgPtr algorithm = masterAlgorithm();
    // With both a password and recipients, the key made from the password is the one that gets
    // wrapped, so either way leads to the same master key.
    m_masterKey = m_flags & VX_ENCRYPT_FLAG_PASSWORD
                      ? deriveKey(*algorithm, password)
                      : m_provider.generateRandomKey(algorithm->id(), algorithm->length(), VX_ENCRYPT_MODE_CBC);

    VXCertificateList unusable;
    m_recipientHashAlg = VX_HASH_ALG_SHA1;
    m_recipients = vxZipWrapKey(m_session, *m_masterKey, m_flags, recipients, unusable);
    return unusable;
}

VXBuffer CryptoMethod::saveCentralRecord() const
{
    VXBuffer hashes;
    for (const ZipWrappedKey& recipient : m_recipients)
        hashes.appendData(recipient.keyHash);
    ZipStrongRecord record;
    record.algorithm = getEncryptMethod();
    record.keyLength = getKeyLength();
    record.flags = m_flags;
    record.hashAlg = m_recipientHashAlg;
    // One size stands for all the hashes, so they must be equally long.
    record.hashSize = m_recipients.empty() ? 0 : m_recipients.front().keyHash.size();
    record.recipientHashes = hashes;
    return record.save();
}

CryptoMethod::Opening CryptoMethod::createEncryptor() const
{
    VXBuffer iv;
    VXSimpleSecureBuffer seed;
    Opening opening;
    vxGetRandom(m_session, iv, kIvSize);
    vxGetRandom(m_session, seed, kSeedSize);
    vxGetRandom(m_session, opening.check, kCheckSize - sizeof(VXUINT32));
    // The CRC is taken over the 124 random bytes before it is appended, which brings the check to
    // 128 bytes.
    ByteWriter(opening.check).u32le(vxZipCrc32(opening.check));
    opening.encryptor = m_provider.createTransform(true, deriveKey(*m_algorithm, iv, seed), iv);

    const VXBuffer encryptedSeed = run(*m_provider.createTransform(true, m_masterKey, iv), seed, true);
    VXBuffer record;
    ByteWriter fields(record);
    fields.u16le(kDataFormat).u16le(m_algorithm->id()).u16le(m_algorithm->length()).u16le(m_flags);
    fields.u16le(encryptedSeed.size()).bytes(encryptedSeed);
    saveRecipients(fields);
    fields.u16le(kCheckSize);

    // The size already counts the check bytes, which follow the header once they have gone through
    // the encryptor. As 128 is a multiple of 8 and of 16, they keep their length under such block
    // ciphers.
    ByteWriter(opening.header).u16le(iv.size()).bytes(iv).u32le(record.size() + kCheckSize).bytes(record);
    return opening;
}

void CryptoMethod::saveRecipients(ByteWriter& record) const
{
    // A count of zero ends the list here, without hash algorithm and size; loadRecipients stops at
    // the same place.
    record.u32le(m_recipients.size());
    if (m_recipients.empty())
        return;
    record.u16le(m_recipientHashAlg).u16le(m_recipients.front().keyHash.size());
    for (const auto& [keyHash, keyBlob] : m_recipients)
        record.u16le(keyHash.size() + keyBlob.size()).bytes(keyHash).bytes(keyBlob);
}

void CryptoMethod::load(VXBytes iv, VXBytes record)
{
    ByteReader fields(record, VX_E_CRYPTO_BAD_HEADER);
    VX_RAISE_IF(fields.u16le() != kDataFormat, VX_E_ZIP_ENCRYPTION_VERSION);
    const VXUINT16 algorithm = fields.u16le();
    VX_RAISE_IF((algorithm & VX_ALG_CLASS_MASK) != VX_ALG_CLASS_CIPHER, VX_E_CRYPTO_NO_ALGORITHM);
    m_algorithm = m_provider.createAlgorithm(algorithm, fields.u16le());
    m_flags = fields.u16le();
    m_iv = VXBuffer(iv);
    m_encryptedSeed = VXBuffer(fields.bytes(fields.u16le()));
    loadRecipients(fields);
    m_encryptedCheck = VXBuffer(fields.bytes(fields.u16le()));
    // The check must be longer than its CRC of four bytes, so that createDecryptor has something
    // to sum.
    VX_RAISE_IF(!(m_flags & VX_ENCRYPT_FLAG_KEY_KINDS) || m_encryptedSeed.isEmpty() ||
                    m_encryptedCheck.size() <= sizeof(VXUINT32),
                VX_E_CRYPTO_BAD_HEADER);
}

// Adds to m_recipients without clearing it, so a method takes one header in its life.
void CryptoMethod::loadRecipients(ByteReader& record)
{
    VXUINT32 count = record.u32le();
    if (count == 0)
        return;
    m_recipientHashAlg = record.u16le();
    // Nothing is reserved by the count. Each pass reads at least a size of two bytes, so a count
    // too large for the record runs into its end and raises.
    for (const VXUINT16 hashSize = record.u16le(); count > 0; --count) {
        // The sub-reader keeps a hash from reaching into the next recipient. With a size of 276
        // and hashes of 20 bytes, 256 are left for the blob.
        ByteReader recipient = record.sub(record.u16le());
        m_recipients.push_back({VXBuffer(recipient.bytes(hashSize)), VXBuffer(recipient.rest())});
    }
}

VXPtr<VXDataTransform> CryptoMethod::openWithPassword(VXBytes password)
{
    // For a method made with a password, certificates and RC4, createMasterKey used a 3DES key, so
    // this attempt fails and the second one succeeds.
    if (auto decryptor = openWith(deriveKey(*m_algorithm, password)))
        return decryptor;
    // Without recipients, some writers mean the 3DES flag and some just leave it set.
    return m_flags & VX_ENCRYPT_FLAG_WIN2000 ? openWith(deriveKey(*masterAlgorithm(), password)) : nullptr;
}

VXPtr<VXDataTransform> CryptoMethod::openWithPrivateKeys(const ZipPrivateKeys& keys)
{
    for (const auto& [keyHash, keyBlob] : m_recipients) {
        const VXCertificatePtr owner = keys.find(keyHash);
        // A recipient without a private key here, or whose unwrapped key fails the check, does not
        // end the search.
        if (auto decryptor = owner ? openWith(keys.unwrap(*owner, keyBlob, m_flags)) : nullptr) {
            m_decryptionCertificate = owner;
            return decryptor;
        }
    }
    return nullptr;
}

VXPtr<VXDataTransform> CryptoMethod::openLike(const CryptoMethod& opened)
{
    // The IV and seed are still those of this header, so the entry key is a different one under
    // the same master key.
    const auto decryptor = openWith(opened.m_masterKey);
    if (decryptor)
        m_decryptionCertificate = opened.m_decryptionCertificate;
    return decryptor;
}

VXPtr<VXDataTransform> CryptoMethod::openWith(VXCryptoKey* masterKey)
{
    // A seed that does not fill whole blocks rules out the key, not the header: 136 bytes suit
    // 3DES with its blocks of 8, but not AES with 16.
    if (!masterKey || m_encryptedSeed.size() % masterKey->getBlockSize() != 0)
        return nullptr;
    const VXBuffer seed = run(*m_provider.createTransform(false, masterKey, m_iv), m_encryptedSeed, true);
    const auto decryptor = createDecryptor(*deriveKey(*m_algorithm, m_iv, seed));
    // The key is kept only after it passed the check, so a failed attempt leaves the method as it
    // was.
    if (decryptor)
        m_masterKey = masterKey;
    return decryptor;
}

VXPtr<VXDataTransform> CryptoMethod::createDecryptor(const VXCryptoKey& entryKey) const
{
    const VXUINT32 blockSize = entryKey.getBlockSize();
    // This block size belongs to the header's own algorithm, so here the header is at fault,
    // whatever the master key.
    VX_RAISE_IF(m_encryptedCheck.size() % blockSize != 0, VX_E_CRYPTO_BAD_HEADER);

    // A block cipher holds its last block back, so one more, of any content, pushes the check bytes out.
    const auto decryptor = m_provider.createTransform(false, &entryKey, m_iv);
    const bool isChained = decryptor->capabilities() & VX_TRANSFORM_HOLDS_LAST_BLOCK;
    VXBuffer input = m_encryptedCheck;
    // With AES and a check of 128 bytes, 144 go in and 128 come out. A stream cipher gets nothing
    // extra, which would move its key stream past the start of the data.
    ByteWriter(input).zeros(isChained ? blockSize : 0);
    const VXBuffer check = run(*decryptor, input, false);

    ByteReader fields(check, VX_E_CRYPTO_BAD_HEADER);
    const VXUINT32 crc = vxZipCrc32(fields.bytes(m_encryptedCheck.size() - sizeof crc));
    if (fields.u32le() != crc)
        return nullptr;
    // The added block has spoilt the chained decryptor, so a new one starts with the last
    // encrypted check block as its IV, as CBC needs for the block that follows. A stream cipher
    // already stands at the first byte of data.
    return isChained ? m_provider.createTransform(false, &entryKey, m_encryptedCheck.bytes().last(blockSize))
                     : decryptor;
}
