/*
 * Derives passphrase keys and encrypts or decrypts OpenPGP data in CFB mode. The free functions
 * handle short pieces held in memory, while the two streams handle packet bodies of any length.
 * Both streams start from a zero IV and a random prefix whose last two bytes are repeated, which
 * lets a reader notice a wrong key early. In a protected packet one running hash covers the
 * prefix, the data and the two header bytes of the modification code, so reader and writer must
 * feed it in exactly that order.
 */
#include "pgp/PGPCipher.h"

#include "crypto/OpenPGPNumbers.h"
#include "streams/ByteSpans.h"

#include <Arcavel/VXCryptoAlg.h>
#include <Arcavel/VXCryptoKey.h>

#include <algorithm>
#include <array>

namespace {

constexpr VXBYTE kModificationCodeTag = 0xD3;
constexpr VXBYTE kModificationCodeLength = 20;
// Two header bytes and a 20-byte SHA-1 digest make 22 bytes, the amount that the reader holds
// back.
constexpr size_t kModificationCodeSize = 2 + kModificationCodeLength;
constexpr VXUINT32 kChunkSize = 65536;

struct PGPHash {
    VXBYTE number;
    VXUINT32 alg;
};

constexpr PGPHash kHashes[] = {
    {1, VX_HASH_ALG_MD5},    {2, VX_HASH_ALG_SHA1},    {8, VX_HASH_ALG_SHA256},
    {9, VX_HASH_ALG_SHA384}, {10, VX_HASH_ALG_SHA512}, {11, VX_HASH_ALG_SHA224},
};
constexpr VXBYTE kSha256 = 8;

VXHashPtr createHash(VXSession* session, VXBYTE number)
{
    // Searches by OpenPGP number; a number outside the table raises before a hash is made.
    const auto* hash = std::ranges::find(kHashes, number, &PGPHash::number);
    VX_RAISE_IF(hash == std::end(kHashes), VX_E_CRYPTO_NO_ALGORITHM, "unknown OpenPGP hash");
    VXHashPtr created = vxCreateHash(session, hash->alg);
    VX_RAISE_IF(!created, VX_E_CRYPTO_NO_PROVIDER);
    return created;
}

/// The number of bytes that an iterated specifier hashes.
VXUINT64 iterationCount(VXBYTE coded)
{
    // The low four bits are the mantissa and the high four the exponent. 0xC0 gives 16 << (12 + 6)
    // = 4,194,304 bytes; the extremes are 1,024 for 0x00 and 65,011,712 for 0xFF.
    constexpr unsigned kExpBias = 6;
    return VXUINT64{16U + (coded & 15U)} << ((coded >> 4) + kExpBias);
}

VXPtr<VXDataTransform> createCipher(VXSession* session, bool encrypt, VXBYTE cipher, VXBytes key, VXBytes iv)
{
    const VXUINT32 alg = vxPGPCrypt2CALG(cipher);
    // The key must have exactly the cipher's length; it is neither padded nor cut.
    VX_RAISE_IF(key.size() != vxGetKeyLen(alg), VX_E_CRYPTO_IMPORT_KEY);
    // IDEA and CAST5 are not offered for ZIP archives, so the key is brought in rather than made for the cipher.
    const VXKeyMaterialPtr material = vxCreateKeyMaterial(session, 0);
    material->importKey(key);
    return vxCreateTransform(session, encrypt, material, iv, alg, VX_ENCRYPT_MODE_CFB);
}

std::vector<VXBYTE> zeros(VXUINT32 count)
{
    return std::vector<VXBYTE>(count, 0);
}

/// `input` through a CFB cipher started with `iv`, in one piece.
VXSimpleSecureBuffer transformCFB(VXSession* session, bool encrypt, VXBYTE cipher, VXBytes key, VXBytes iv,
                                  VXBytes input)
{
    const auto transform = createCipher(session, encrypt, cipher, key, iv);
    VXSimpleSecureBuffer output;
    output.resize(input.size());
    // An empty input gives an empty output without calling the cipher.
    if (!input.empty())
        transform->transform(input.data(), size32(input), output.data(), output.size(), false);
    return output;
}

} // namespace

PGPStringToKey PGPStringToKey::read(ByteReader& in)
{
    PGPStringToKey s2k;
    s2k.type = in.u8();
    VX_RAISE_IF(s2k.type != kSimple && s2k.type != kSalted && s2k.type != kIterated, VX_E_CRYPTO_NO_ALGORITHM,
                "unknown string-to-key specifier");
    s2k.hash = in.u8();
    // The fields follow the order in the packet: the salt is there for the salted and iterated
    // kinds, the count for the iterated one alone. write must keep the same layout.
    if (s2k.type != kSimple)
        std::ranges::copy(in.bytes(sizeof s2k.salt), s2k.salt);
    if (s2k.type == kIterated)
        s2k.codedCount = in.u8();
    return s2k;
}

void PGPStringToKey::write(ByteWriter& out) const
{
    out.u8(type).u8(hash);
    if (type != kSimple)
        out.bytes(salt);
    if (type == kIterated)
        out.u8(codedCount);
}

VXSimpleSecureBuffer PGPStringToKey::deriveKey(VXSession* session, VXBytes passphrase, VXUINT32 size) const
{
    VXSimpleSecureBuffer salted;
    if (type != kSimple)
        salted.appendData(vxBytes(salt, sizeof salt));
    salted.appendData(passphrase);
    // At least one whole copy of salt and passphrase is hashed, even when the coded count is
    // smaller than that.
    const VXUINT64 total =
        type == kIterated ? std::max<VXUINT64>(iterationCount(codedCount), salted.size()) : salted.size();

    // The repetitions go to the hash in large pieces.
    constexpr VXUINT32 kMinPiece = 65536;
    VXSimpleSecureBuffer repeated;
    // Holds whole copies only, so each full piece ends on a copy boundary and the next can start
    // at the beginning again. With an 8-byte salt and a 10-byte passphrase, 3,641 copies make
    // 65,538 bytes; 4 MiB is then hashed as 63 full pieces and one of 65,410 bytes. With no salt
    // and an empty passphrase `total` is 0, and this loop ends at once.
    while (repeated.size() < kMinPiece && repeated.size() < total)
        repeated.appendData(salted.bytes());

    VXSimpleSecureBuffer key;
    // One digest may be too short for the key, so each further round hashes the same input after
    // `round` zero bytes, which makes its digest differ. A 32-byte key from SHA-1 takes 20 bytes
    // from round 0 and 12 from round 1.
    for (VXUINT32 round = 0; key.size() < size; ++round) {
        const VXHashPtr hash = createHash(session, this->hash);
        const std::vector<VXBYTE> preload = zeros(round);
        hash->calculate(preload.data(), round);
        for (VXUINT64 left = total; left > 0;) {
            const auto piece = static_cast<VXUINT32>(std::min<VXUINT64>(left, repeated.size()));
            hash->calculate(repeated.data(), piece);
            left -= piece;
        }
        VXSimpleSecureBuffer digest;
        hash->getHashValue(digest);
        key.appendData(digest.bytes().first(std::min(digest.size(), size - key.size())));
    }
    return key;
}

PGPStringToKey vxNewPGPStringToKey(VXSession* session)
{
    constexpr VXBYTE kCodedCount = 0xC0; // 4 MiB, a few tens of milliseconds.
    // The kind stays at its default, iterated and salted.
    PGPStringToKey s2k;
    s2k.hash = kSha256;
    s2k.codedCount = kCodedCount;
    std::ranges::copy(vxRandomPGPBytes(session, sizeof s2k.salt).bytes(), s2k.salt);
    return s2k;
}

VXSimpleSecureBuffer vxRandomPGPBytes(VXSession* session, VXUINT32 count)
{
    VXSimpleSecureBuffer bytes;
    while (bytes.size() < count) {
        // The random bytes come from freshly made AES-256 keys. As many keys are made as `count`
        // needs, and the last is cut to fit.
        const VXKeyMaterialPtr material = vxCreateKeyMaterial(session, VX_ENCRYPT_METHOD_AES256);
        VX_RAISE_IF(!material, VX_E_CRYPTO_NO_PROVIDER);
        VXSimpleSecureBuffer piece;
        material->exportKey(piece);
        bytes.appendData(piece.bytes().first(std::min(piece.size(), count - bytes.size())));
    }
    return bytes;
}

VXUINT32 vxPGPBlockSize(VXBYTE cipher)
{
    constexpr VXBYTE kFirstAes = 7;
    constexpr VXUINT32 kAesBlock = 16;
    constexpr VXUINT32 kOlderBlock = 8;
    // Called only for its exception on an unknown cipher number; without it such a number would
    // get a block size.
    vxPGPCrypt2CALG(cipher);
    return cipher >= kFirstAes ? kAesBlock : kOlderBlock;
}

VXUINT32 vxPGPKeySize(VXBYTE cipher)
{
    return vxGetKeyLen(vxPGPCrypt2CALG(cipher));
}

namespace {

/// The prefix, decrypted.
std::vector<VXBYTE> openPrefix(VXDataTransform& cipher, VXBytes sealed)
{
    std::vector<VXBYTE> prefix(sealed.size());
    // This also moves the cipher on by the length of the prefix, which the protected stream
    // depends on to carry on with the data.
    cipher.transform(sealed.data(), size32(sealed), prefix.data(), size32(prefix), false);
    return prefix;
}

bool isSoundPrefix(const std::vector<VXBYTE>& prefix)
{
    // The last two bytes must repeat the two before them: with 16-byte blocks, bytes 16 and 17
    // equal bytes 14 and 15. A wrong key still passes about once in 65,536 times, so a match does
    // not prove the key.
    return prefix.size() >= 4 && std::equal(prefix.end() - 4, prefix.end() - 2, prefix.end() - 2);
}

} // namespace

bool vxIsPGPCipher(VXBYTE cipher)
{
    // Turns the exception of the number lookup into an answer; exceptions of other types pass
    // through.
    try {
        vxPGPCrypt2CALG(cipher);
        return true;
    } catch (const VXException&) {
        return false;
    }
}

VXHashPtr vxCreatePGPHash(VXSession* session, VXBYTE number)
{
    return createHash(session, number);
}

VXBYTE vxPGPHashNumber(VXUINT32 alg)
{
    const auto* hash = std::ranges::find(kHashes, alg, &PGPHash::alg);
    VX_RAISE_IF(hash == std::end(kHashes), VX_E_CRYPTO_NO_ALGORITHM, "a digest that OpenPGP has no number for");
    return hash->number;
}

VXSimpleSecureBuffer vxPGPDecryptCFB(VXSession* session, VXBYTE cipher, VXBytes key, VXBytes iv, VXBytes sealed)
{
    // The IV must be one block long; an unknown cipher raises from vxPGPBlockSize first.
    VX_RAISE_IF(iv.size() != vxPGPBlockSize(cipher), VX_E_INVALID_PARAMETER);
    return transformCFB(session, false, cipher, key, iv, sealed);
}

VXSimpleSecureBuffer vxPGPSealCFB(VXSession* session, VXBYTE cipher, VXBytes key, VXBytes plain)
{
    return transformCFB(session, true, cipher, key, zeros(vxPGPBlockSize(cipher)), plain);
}

VXSimpleSecureBuffer vxPGPOpenSessionKey(VXSession* session, VXBYTE cipher, VXBytes key, VXBytes sealed)
{
    return transformCFB(session, false, cipher, key, zeros(vxPGPBlockSize(cipher)), sealed);
}

bool vxPGPKeyOpens(VXSession* session, VXBYTE cipher, VXBytes key, VXBytes sealedPrefix)
{
    const VXUINT32 blockSize = vxPGPBlockSize(cipher);
    // Wrong lengths answer false here, since createCipher would raise for a key of the wrong size.
    // An unknown cipher number has already raised above.
    if (sealedPrefix.size() != blockSize + 2 || key.size() != vxPGPKeySize(cipher))
        return false;
    return isSoundPrefix(openPrefix(*createCipher(session, false, cipher, key, zeros(blockSize)), sealedPrefix));
}

PGPDecryptStream::PGPDecryptStream(VXSession* session, VXStream* body, VXBYTE cipher, VXBytes key, VXBytes sealedPrefix,
                                   bool isProtected)
    : PGPPassStream(body, true), m_protected(isProtected)
{
    const VXUINT32 blockSize = vxPGPBlockSize(cipher);
    VX_RAISE_IF(sealedPrefix.size() != blockSize + 2, VX_E_INVALID_PARAMETER);
    const VXBytes sealed = sealedPrefix;
    m_cipher = createCipher(session, false, cipher, key, zeros(blockSize));
    const std::vector<VXBYTE> prefix = openPrefix(*m_cipher, sealed);
    VX_RAISE_IF(!isSoundPrefix(prefix), VX_S_NEED_PASSWORD, "wrong key for the encrypted data");
    // In a protected packet the cipher simply runs on from the prefix, and the hash (number 2,
    // SHA-1) begins with the decrypted prefix.
    if (m_protected) {
        m_hash = createHash(session, 2);
        m_hash->calculate(prefix.data(), size32(prefix));
    } else {
        // The older packet starts the cipher again after the prefix, from its last block of ciphertext.
        m_cipher = createCipher(session, false, cipher, key, sealed.subspan(2));
    }
}

bool PGPDecryptStream::decryptMore()
{
    std::vector<VXBYTE> sealed(kChunkSize);
    const VXUINT32 read = inner().read(sealed.data(), kChunkSize);
    if (read == 0) {
        // Set before the check, so that the hash is finished only once even if the check raises.
        m_ended = true;
        if (m_protected)
            checkModificationCode();
        return false;
    }
    // Drops what was handed out and moves m_hashed back by as much, since it is an index into the
    // same buffer. Nothing reads m_hashed in an unprotected packet.
    m_ahead.erase(m_ahead.begin(), m_ahead.begin() + static_cast<std::ptrdiff_t>(m_aheadStart));
    m_hashed -= m_aheadStart;
    m_aheadStart = 0;
    const size_t start = m_ahead.size();
    m_ahead.resize(start + read);
    m_cipher->transform(sealed.data(), read, m_ahead.data() + start, read, false);
    // What may turn out to be the modification code is not data.
    if (m_hash && m_ahead.size() > m_hashed + kModificationCodeSize) {
        // Everything but the last 22 bytes is certainly data. If 100 bytes arrive first, 78 are
        // hashed and 22 wait; 30 more bytes then let the next 30 be hashed.
        const size_t end = m_ahead.size() - kModificationCodeSize;
        m_hash->calculate(m_ahead.data() + m_hashed, static_cast<VXUINT32>(end - m_hashed));
        m_hashed = end;
    }
    return true;
}

void PGPDecryptStream::checkModificationCode()
{
    // At the end of the body the bytes not yet hashed must be exactly the 22 of the code. A body
    // with fewer fails the size test.
    const VXBytes code = VXBytes(m_ahead).subspan(m_hashed);
    VX_RAISE_IF(code.size() != kModificationCodeSize || code[0] != kModificationCodeTag ||
                    code[1] != kModificationCodeLength,
                VX_E_ARCHIVE_CHECKSUM, "no modification detection code");
    // The digest covers its own two header bytes, but not the 20 bytes that hold it.
    m_hash->calculate(code.data(), 2);
    VXBuffer digest;
    m_hash->getHashValue(digest);
    VX_RAISE_IF(!std::ranges::equal(digest.bytes(), code.subspan(2)), VX_E_ARCHIVE_CHECKSUM,
                "modification detection code does not match");
}

VXUINT32 PGPDecryptStream::read(void* buffer, VXUINT32 size)
{
    // The last 22 bytes of a protected packet are never counted as available, so the code cannot
    // reach the caller as data.
    const size_t heldBack = m_protected ? kModificationCodeSize : 0;
    const auto available = [&] {
        const size_t held = m_ahead.size() - m_aheadStart;
        return held > heldBack ? held - heldBack : 0;
    };
    // Raised only once the bytes from before the cut are used up, in a later call than the one
    // that met the cut.
    VX_RAISE_IF(m_cut && available() == 0, VX_E_COMPRESS_PREMATURE_END, "cut encrypted packet");
    try {
        // Decrypts until the request is met or the body ends. The modification code is compared
        // only when the end is reached, so a caller has to read on until it gets 0 to have the
        // data checked.
        while (available() < size && !m_ended && !m_cut && decryptMore()) {
        }
    } catch (const VXException& failure) {
        // What was decrypted before the cut is handed out first.
        if (failure.getStatus() != VX_E_COMPRESS_PREMATURE_END || available() == 0)
            throw;
        m_cut = true;
    }
    const auto count = static_cast<VXUINT32>(std::min<size_t>(available(), size));
    const VXBYTE* start = m_ahead.data() + m_aheadStart;
    std::copy_n(start, count, static_cast<VXBYTE*>(buffer));
    m_aheadStart += count;
    m_position += count;
    return count;
}

PGPEncryptStream::PGPEncryptStream(VXSession* session, VXStream* body, VXBYTE cipher, VXBytes key)
    : PGPPassStream(body, false)
{
    // The version byte goes out unencrypted and outside the hash.
    vxWriteFully(body, &PGP_PROTECTED_DATA_VERSION, 1);
    const VXUINT32 blockSize = vxPGPBlockSize(cipher);
    m_cipher = createCipher(session, true, cipher, key, zeros(blockSize));
    m_hash = createHash(session, 2);
    VXSimpleSecureBuffer prefix = vxRandomPGPBytes(session, blockSize);
    // Copied out first, because appending may move the buffer that these two bytes lie in.
    const std::array<VXBYTE, 2> repeated = {prefix.data()[blockSize - 2], prefix.data()[blockSize - 1]};
    prefix.appendData(repeated.data(), 2);
    // The prefix must be the first thing hashed and encrypted. The IV is zero, so it is the random
    // prefix that makes equal data encrypt differently.
    m_hash->calculate(prefix.data(), prefix.size());
    encrypt(prefix.bytes());
}

VXUINT32 PGPEncryptStream::write(const void* data, VXUINT32 size)
{
    // The hash takes the plain bytes, as the reader hashes what it has decrypted.
    m_hash->calculate(data, size);
    encrypt(vxBytes(data, size));
    m_position += size;
    return size;
}

void PGPEncryptStream::encrypt(VXBytes plain)
{
    std::vector<VXBYTE> sealed(plain.size());
    // One cipher object serves the prefix, the data and the code, so its state has to carry over
    // between calls of any length.
    m_cipher->transform(plain.data(), size32(plain), sealed.data(), size32(sealed), false);
    vxWriteFully(&inner(), sealed.data(), size32(sealed));
}

void PGPEncryptStream::close()
{
    // Without a stream there is nowhere to write, so a close after the stream is gone does not add
    // a second code.
    if (!m_pStream)
        return;
    const std::array<VXBYTE, 2> header = {kModificationCodeTag, kModificationCodeLength};
    // The header bytes must enter the hash before the digest is taken. The finished code then
    // passes through encrypt alone, since write would hash it as data.
    m_hash->calculate(header.data(), 2);
    VXBuffer code(VXBytes(header.data(), 2));
    VXBuffer digest;
    m_hash->getHashValue(digest);
    code.appendData(digest.bytes());
    encrypt(code.bytes());
    FilteredStream::close();
}
