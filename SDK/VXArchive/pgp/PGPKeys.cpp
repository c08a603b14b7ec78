// OpenPGP keys (RFC 4880, 5.5, 11.1): transferable public and secret keys, binary or armoured, as certificates.

#include "certs/KeyPassphrase.h"
#include "crypto/BaseCert.h"
#include "crypto/KeyImport.h"
#include "crypto/OpenPGPNumbers.h"
#include "pgp/PGPCipher.h"
#include "pgp/PGPPacket.h"
#include "pgp/PGPSignature.h"

#include <Arcavel/VXEncoding.h>
#include <Arcavel/VXListeners.h>
#include <Arcavel/VXOpenPGPKey.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <numeric>
#include <optional>
#include <string_view>

namespace {

/// What a signature hashes before a key and before a user id.
constexpr VXBYTE kHashedKeyTag = 0x99;
// It precedes the user id only under version 4 signatures; version 3 signatures hash the bare user
// id, as `hashUserId` shows.
constexpr VXBYTE kHashedUserIdTag = 0xB4;
constexpr VXBYTE kKeyFlagSign = 0x02;
// Two flags in one mask, 0x04 and 0x08. `rolesOf` takes either of them as leave to encrypt.
constexpr VXBYTE kKeyFlagEncrypt = 0x0C;
// This and the next two are values of the first byte of a secret part. `unlock` takes any other
// value as the number of the cipher itself, the old form that has no passphrase specifier.
constexpr VXBYTE kUnprotected = 0;
constexpr VXBYTE kProtectedWithChecksum = 255;
constexpr VXBYTE kProtectedWithDigest = 254;
constexpr VXBYTE kMD5 = 1;
constexpr VXBYTE kSHA1 = 2;
constexpr VXUINT32 kSHA1Size = 20;
constexpr VXUINT32 kChecksumSize = 2;
constexpr VXUINT64 kSecondsADay = 86400;
/// A key id is the end of a version 4 fingerprint, or of a version 3 modulus.
constexpr VXUINT32 kKeyIdSize = VX_PGP_KEY_ID_SIZE;
/// Keys are small: a packet longer than this is damage.
constexpr VXUINT32 kMaxPacketSize = 1U << 24;

// `body` is a view, not a copy, so the buffer that was given to `readPackets` has to outlive every
// packet, group and parsed key made from it.
struct Packet {
    VXBYTE tag;
    VXBytes body;
};

/// The packets of `data` up to the first damage.
std::vector<Packet> readPackets(VXBytes data)
{
    std::vector<Packet> packets;
    ByteReader reader(data);
    try {
        while (const std::optional<PGPPacketHeader> header = vxReadPGPPacketHeader(reader)) {
            // Keys never come with partial lengths.
            if (header->partial)
                break;
            // A packet of indeterminate length takes all that is left, so it is necessarily the
            // last one. The test below compares with `reader.remaining()` before any bytes are
            // taken, so a truncated packet ends the list rather than raising.
            const VXUINT64 length = header->toTheEnd ? reader.remaining() : header->length;
            if (length > kMaxPacketSize || length > reader.remaining())
                break;
            packets.push_back({header->tag, reader.bytes(length)});
        }
    } catch (const VXException& failure) {
        // A header that cannot be read ends the list like any other damage, and the packets before
        // it are kept. Only lack of memory goes on to the caller, since a shortened list would
        // then hide a failure that has nothing to do with the data.
        if (failure.getStatus() == VX_E_OUT_OF_MEMORY)
            throw;
    }
    return packets;
}

// Writes a packet with a new-format header, whatever format it was read in, and with the shortest
// length form that fits. Encoded keys can therefore differ from their source in the headers, but
// not in the bodies.
void writePacket(ByteWriter& out, VXBYTE tag, VXBytes body)
{
    out.u8(0xC0 | tag);
    if (body.size() < 192) {
        out.u8(static_cast<VXBYTE>(body.size()));
    } else if (body.size() < 8384) {
        // The two-byte form holds the length less 192, with the high part moved up by 192 to tell
        // it from the one-byte form. A body of 1000 bytes leaves 808, or 0x328, and gives the
        // bytes 195 and 40; a reader gets back (195 - 192) * 256 + 40 + 192 = 1000. The longest
        // such body, 8383 bytes, gives 223 and 255.
        const std::size_t rest = body.size() - 192;
        out.u8(static_cast<VXBYTE>((rest >> 8) + 192)).u8(static_cast<VXBYTE>(rest & 0xFF));
    } else {
        out.u8(255).u32be(static_cast<VXUINT32>(body.size()));
    }
    out.bytes(body);
}

/// The binary of every armoured block in `data`, or `data` itself when it holds none.
VXBuffer removeArmour(VXBytes data)
{
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    constexpr std::string_view kBegin = "-----BEGIN PGP ";
    VXBuffer binary;
    bool armoured = false;
    // Blocks of every kind match, as the marker stops before the block's type. Their binaries are
    // joined in order, so several keys exported one after another read like a single stream of
    // packets.
    for (std::size_t begin = text.find(kBegin); begin != text.npos; begin = text.find(kBegin, begin + 1)) {
        armoured = true;
        // `line` is the position of the line break before the line to be read next, in both loops.
        // It becomes `npos` when the text runs out, so a block without an empty line after its
        // headers gives no data at all.
        std::size_t line = text.find('\n', begin);
        // Header lines run to the first empty line.
        while (line != text.npos) {
            const std::size_t next = text.find('\n', line + 1);
            std::string_view content = text.substr(line + 1, next == text.npos ? text.npos : next - line - 1);
            line = next;
            if (content.find_first_not_of(" \t\r") == content.npos)
                break;
        }
        std::string base64;
        while (line != text.npos) {
            const std::size_t next = text.find('\n', line + 1);
            std::string_view content = text.substr(line + 1, next == text.npos ? text.npos : next - line - 1);
            line = next;
            // A line starting with '=' is the armour checksum and one starting with '-' the end
            // marker; either closes the data. Base64 padding does not stop the loop early, because
            // it stands at the end of a data line and not at its start.
            if (content.starts_with('=') || content.starts_with('-'))
                break;
            base64 += content;
        }
        VXBuffer decoded;
        vxBase64Decode(decoded, base64.data(), static_cast<VXUINT32>(base64.size()));
        binary.appendData(decoded);
    }
    return armoured ? binary : VXBuffer(data);
}

/// The number of MPIs in the public part of a key of this algorithm; 0 for an algorithm that is not supported.
std::size_t publicNumberCount(VXBYTE algorithm)
{
    // RSA has the modulus and the exponent; ElGamal has the prime, the generator and the public
    // value; DSA has one more for the order of its subgroup. `KeyPacket::parse` needs the count to
    // find where the public part ends and the secret part begins, since nothing in the packet
    // marks that place.
    switch (algorithm) {
    case VX_PGP_KEY_RSA:
    case VX_PGP_KEY_RSA_ENCRYPT_ONLY:
    case VX_PGP_KEY_RSA_SIGN_ONLY:
        return 2;
    case VX_PGP_KEY_ELGAMAL:
        return 3;
    case VX_PGP_KEY_DSA:
        return 4;
    default:
        return 0;
    }
}

VXUINT32 rolesOfAlgorithm(VXBYTE algorithm)
{
    switch (algorithm) {
    case VX_PGP_KEY_RSA:
        return VX_KEY_ROLE_ENCRYPT | VX_KEY_ROLE_SIGN;
    case VX_PGP_KEY_RSA_ENCRYPT_ONLY:
    case VX_PGP_KEY_ELGAMAL:
        return VX_KEY_ROLE_ENCRYPT;
    // Reached for DSA and sign-only RSA. `KeyPacket::parse` has already turned away the algorithms
    // that `publicNumberCount` does not know, so a new algorithm has to be considered in both
    // functions.
    default:
        return VX_KEY_ROLE_SIGN;
    }
}

/// A key packet, public or secret.
struct KeyPacket {
    VXBYTE version = 0;
    VXBYTE algorithm = 0;
    VXUINT32 created = 0;
    VXUINT16 validDays = 0; ///< Version 3 only; 0 for ever.
    VXBytes publicBody;     ///< The body of the public form.
    VXBytes publicNumbers;
    VXBytes secret; ///< What follows the public part of a secret key.
    VXBuffer keyId;

    /// Nothing for a key of a version or an algorithm that is not supported.
    static std::optional<KeyPacket> parse(VXSession* session, VXBytes body, bool isSecret)
    {
        // The views in the result point into `body`; only `keyId` has storage of its own. A packet
        // that ends too soon makes the reader raise, whereas an unsupported key gives an empty
        // result, so callers have to expect both.
        KeyPacket key;
        ByteReader reader(body);
        key.version = reader.u8();
        if (key.version < 2 || key.version > 4)
            return std::nullopt;
        key.created = reader.u32be();
        // Version 2 and 3 packets carry two more bytes here. The numbers hence start at offset 6
        // of a version 4 body (1 + 4 + 1) and at offset 8 of an older one.
        if (key.version < 4)
            key.validDays = reader.u16be();
        key.algorithm = reader.u8();
        const std::size_t count = publicNumberCount(key.algorithm);
        // Keys older than version 4 are taken only with RSA, whose first number is the modulus
        // from which their key id is cut below.
        if (count == 0 || (key.version < 4 && key.algorithm > VX_PGP_KEY_RSA_SIGN_ONLY))
            return std::nullopt;
        const std::size_t numbersStart = reader.position();
        VXBytes modulus;
        for (std::size_t index = 0; index < count; ++index) {
            const VXBytes number = vxReadMPI(reader);
            if (index == 0)
                modulus = number;
        }
        // The numbers stay in their packed form, each with its bit count, because that is how the
        // functions that build the OpenSSL keys are given them.
        key.publicNumbers = body.subspan(numbersStart, reader.position() - numbersStart);
        key.publicBody = body.first(reader.position());
        // Whatever follows the numbers of a secret key is its sealed part, to be read later by
        // `PGPKeyCert::unlock`. A public key must end right after its numbers; leftover bytes mean
        // that the packet was not understood, and the key is dropped.
        if (isSecret)
            key.secret = reader.rest();
        else if (reader.remaining() != 0)
            return std::nullopt;

        // A version 4 fingerprint is the SHA-1 of the public body behind the header from
        // `hashPublicKey`. Only the public part goes in, so the secret and public forms of a key
        // get the same id.
        if (key.version == 4) {
            const VXHashPtr hash = vxCreatePGPHash(session, kSHA1);
            hashPublicKey(*hash, key.publicBody);
            VXBuffer fingerprint;
            hash->getHashValue(fingerprint);
            key.keyId = VXBuffer(fingerprint.bytes().last(kKeyIdSize));
        } else {
            if (modulus.size() < kKeyIdSize)
                return std::nullopt;
            key.keyId = VXBuffer(modulus.last(kKeyIdSize));
        }
        return key;
    }

    // Feeds a key to a hash in the one form used for fingerprints and for signatures: the tag, the
    // size in two big-endian bytes, then the body. A body of 269 bytes, or 0x010D, is preceded by
    // 99 01 0D. Subkeys go in under the same tag as primary keys.
    static void hashPublicKey(VXHash& hash, VXBytes publicBody)
    {
        const VXBYTE header[] = {kHashedKeyTag, static_cast<VXBYTE>(publicBody.size() >> 8),
                                 static_cast<VXBYTE>(publicBody.size() & 0xFF)};
        hash.calculate(header, sizeof header);
        hash.calculate(publicBody.data(), static_cast<VXUINT32>(publicBody.size()));
    }
};

/// A signature packet of version 3 or 4.
struct Signature {
    VXBYTE version = 0;
    VXBYTE type = 0;
    VXBYTE algorithm = 0;
    VXBYTE hash = 0;
    VXBytes hashed; ///< What the signer hashed after the signed data, without the version 4 trailer.
    VXBytes numbers;
    VXBuffer issuer;
    VXUINT32 created = 0;
    std::optional<VXUINT32> keyExpires; ///< Seconds after the key's creation.
    std::optional<VXBYTE> keyFlags;

    /// Nothing for a signature of another version, or a damaged one, which counts as no signature at all.
    static std::optional<Signature> parse(VXBytes body)
    {
        try {
            return parseOrRaise(body);
        } catch (const VXException& failure) {
            if (failure.getStatus() == VX_E_OUT_OF_MEMORY)
                throw;
            return std::nullopt;
        }
    }

    // Reads both layouts into the same fields. It raises on truncated input and returns nothing
    // for an unknown version; `parse` turns the two into one answer, so callers go through that.
    static std::optional<Signature> parseOrRaise(VXBytes body)
    {
        Signature signature;
        ByteReader reader(body);
        signature.version = reader.u8();
        if (signature.version == 3 || signature.version == 2) {
            // The older layout states the size of its hashed part, which can only be 5: the type
            // and the four bytes of the creation time. These are the bytes at offsets 2 to 6, kept
            // as `hashed` and then read again as fields.
            if (reader.u8() != 5)
                return std::nullopt;
            signature.hashed = body.subspan(2, 5);
            signature.type = reader.u8();
            signature.created = reader.u32be();
            signature.issuer = VXBuffer(reader.bytes(kKeyIdSize));
            signature.algorithm = reader.u8();
            signature.hash = reader.u8();
        } else if (signature.version == 4) {
            signature.type = reader.u8();
            signature.algorithm = reader.u8();
            signature.hash = reader.u8();
            const VXUINT16 hashedSize = reader.u16be();
            signature.readSubpackets(reader.bytes(hashedSize), true);
            // The hashed part of a version 4 signature runs from the version byte to the last
            // hashed subpacket, so it has to be taken before the unhashed area is read. With 20
            // bytes of hashed subpackets it is 1 + 1 + 1 + 1 + 2 + 20 = 26 bytes long.
            signature.hashed = body.first(reader.position());
            const VXUINT16 unhashedSize = reader.u16be();
            signature.readSubpackets(reader.bytes(unhashedSize), false);
        } else {
            return std::nullopt;
        }
        // These two bytes only allow a quick rejection. `verifies` checks the signature itself and
        // does not need them.
        reader.skip(2); // The first bytes of the digest.
        signature.numbers = reader.rest();
        return signature;
    }

    void readSubpackets(VXBytes area, bool hashedArea)
    {
        ByteReader reader(area);
        while (reader.remaining() > 0) {
            const VXUINT32 length = vxReadPGPSubpacketLength(reader);
            // The length counts the type byte, so 0 cannot occur in a sound signature. Raising
            // here makes `parse` discard the whole signature rather than use the part that was
            // read.
            VX_RAISE_IF(length == 0, VX_E_INVALID_PARAMETER);
            ByteReader content = reader.sub(length);
            // The critical flag shares its byte with the type and has to be masked off before the
            // type can be compared.
            const VXBYTE kind = content.u8() & ~PGP_SUBPACKET_CRITICAL;
            // Only the issuer may stand outside the hashed area, where it is merely a hint.
            if (kind == PGP_SUBPACKET_ISSUER && content.remaining() == kKeyIdSize)
                issuer = VXBuffer(content.bytes(kKeyIdSize));
            else if (!hashedArea)
                continue;
            else if (kind == PGP_SUBPACKET_CREATION_TIME)
                created = content.u32be();
            else if (kind == PGP_SUBPACKET_KEY_EXPIRATION)
                keyExpires = content.u32be();
            else if (kind == PGP_SUBPACKET_KEY_FLAGS && content.remaining() > 0)
                keyFlags = content.u8();
        }
    }

    // An absent issuer counts as a match, so that a signature without one still gets its chance;
    // the cryptographic check in `verifies` then decides. The issuer only saves work on signatures
    // made by other keys.
    bool isBy(const KeyPacket& key) const
    {
        return issuer.isEmpty() || std::ranges::equal(issuer.bytes(), key.keyId.bytes());
    }

    /// Whether `signer` made this signature over `data` (a key packet, a user id, or a key and its subkey).
    bool verifies(VXSession* session, const KeyPacket& signer, VXKeyPair::PublicPrivateKey& signerKey,
                  const std::function<void(VXHash&)>& data) const
    {
        // Settles the cheap questions first. Most certifications on a widely signed key come from
        // strangers, and those that name another issuer are left here without any hashing.
        if (!isBy(signer) || algorithm != signer.algorithm)
            return false;
        try {
            const VXHashPtr digest = vxCreatePGPHash(session, hash);
            // The order is part of the format: the signed data, then the hashed part of the
            // signature, and for version 4 a trailer of 04 FF and the size of that hashed part.
            // The trailer's size leaves out the trailer itself, so 26 hashed bytes give 04 FF 00
            // 00 00 1A.
            data(*digest);
            digest->calculate(hashed.data(), static_cast<VXUINT32>(hashed.size()));
            if (version == 4) {
                VXBuffer trailer;
                ByteWriter(trailer).u8(4).u8(0xFF).u32be(static_cast<VXUINT32>(hashed.size()));
                digest->calculate(trailer.data(), static_cast<VXUINT32>(trailer.size()));
            }
            return signerKey.verifyHash(session, digest.get(), numbers, VXKeyPair::IMPORT_EXPORT_PGP);
        } catch (const VXException& failure) {
            // A hash that is not available or numbers that cannot be read make the signature
            // invalid instead of ending the load of the key.
            if (failure.getStatus() == VX_E_OUT_OF_MEMORY)
                throw;
            return false;
        }
    }
};

// Version 4 signatures put a tag and a four-byte length before the user id, while older ones hash
// its bytes alone. The version is that of the signature, not of the key, as a version 3 key can
// carry either kind.
void hashUserId(VXHash& hash, VXBytes userId, VXBYTE signatureVersion)
{
    if (signatureVersion == 4) {
        VXBuffer header;
        ByteWriter(header).u8(kHashedUserIdTag).u32be(static_cast<VXUINT32>(userId.size()));
        hash.calculate(header.data(), static_cast<VXUINT32>(header.size()));
    }
    hash.calculate(userId.data(), static_cast<VXUINT32>(userId.size()));
}

/// What a certificate is made of.
struct KeyFacts {
    // Its views still point into the data being read while `readGroup` fills this in; the
    // `PGPKeyCert` constructor replaces them with copies. An empty `expires` stands for a key that
    // does not expire.
    KeyPacket key;
    VXBuffer primaryId;
    VXString userId;
    VXBuffer encoded;
    VXUINT32 roles = 0;
    VXDate expires;
    bool revoked = false;
};

// A certificate for one primary key or one subkey. The public facts are fixed at construction; the
// only state that changes afterwards is the unlocked private key, which is kept behind a mutex.
class PGPKeyCert final : public BaseCert {
public:
    PGPKeyCert(KeyFacts facts, VXKeyPair::PublicPrivateKeyPtr publicKey)
        : m_facts(std::move(facts)), m_secret(m_facts.key.secret), m_publicKey(std::move(publicKey))
    {
        // The packet views point into the caller's data, which does not stay.
        m_publicBody = VXBuffer(m_facts.key.publicBody);
        m_publicNumbers = VXBuffer(m_facts.key.publicNumbers);
        // Clearing the views ensures that nothing reads them once the source is gone. Methods have
        // to use `m_publicNumbers` and `m_secret` in their place.
        m_facts.key.publicBody = {};
        m_facts.key.publicNumbers = {};
        m_facts.key.secret = {};
    }

    VXUINT32 getType() const override { return VX_CERT_TYPE_OPENPGP; }
    VXUINT32 getFlags() const override { return FLAG_SELF_SIGNED | FLAG_END_ENTITY | getFIPSFlags(); }

    VXBOOL getDate(VXDate& out, VXUINT32 selector) const override
    {
        const VXUINT32 item = selector & VX_CERT_ITEM_MASK;
        if (item == VX_CERT_NOT_BEFORE) {
            out = VXDate(m_facts.key.created);
            return true;
        }
        // A key without expiry reports no end date at all, so a caller has to look at the result
        // before using `out`.
        if (item == VX_CERT_NOT_AFTER && !m_facts.expires.isEmpty()) {
            out = m_facts.expires;
            return true;
        }
        return false;
    }

    // The first four of the eight bytes of the key id. `KeyPacket::parse` never yields a key with
    // a shorter id, so the load stays within the buffer.
    VXUINT32 getHashMapId() const override { return vxLoadUINT32(m_facts.key.keyId.data(), VX_BIG_ENDIAN); }

    VXUINT32 checkEx(const VXDate* date, const VXCertificateStore*) const override
    {
        // A null `date` means now. A key is still good in the very second in which it expires, as
        // the comparison is strict. One whose creation lies ahead gets both the expired and the
        // not-yet-valid status, so callers that test only for expiry refuse it too.
        const VXDate now = date ? *date : VXDate::currentTime();
        VXUINT32 status = m_facts.revoked ? VX_CERT_STATUS_REVOKED : 0;
        if (!m_facts.expires.isEmpty() && now.getStdTime64() > m_facts.expires.getStdTime64())
            status |= VX_CERT_STATUS_EXPIRED;
        else if (now.getStdTime64() < VXDate(m_facts.key.created).getStdTime64())
            status |= VX_CERT_STATUS_EXPIRED | VX_CERT_STATUS_NOT_YET_VALID;
        return status;
    }

    VXCertificatePtr getIssuer() const override { return nullptr; }
    VXBOOL isEncryptionKey() const override { return (m_facts.roles & VX_KEY_ROLE_ENCRYPT) != 0; }
    VXBOOL isSigningKey() const override { return (m_facts.roles & VX_KEY_ROLE_SIGN) != 0; }
    VXBOOL hasPrivateKey() const override { return !m_secret.isEmpty(); }

    /// An encryption subkey answers to the id of its primary key too, by which its owner makes the key known: what
    /// is encrypted to that key goes to the subkey. A signing subkey does not, so that a signer named by the primary
    /// key's id stays the primary key.
    VXBOOL hasName(VXCSTR name) const override
    {
        if (BaseCert::hasName(name))
            return true;
        const VXString keyId = vxKeyIdOfName(name);
        // The test for an empty id has to come first: every text ends with the empty string, so a
        // name that holds no key id would otherwise match every encryption key.
        return !keyId.isEmpty() && isEncryptionKey() && text(VX_CERT_PRIMARY_KEY_ID).endsWith(keyId);
    }

    void clearPrivateKey() override
    {
        // Only the unlocked key is dropped. The sealed part stays, so `hasPrivateKey` still says
        // yes and the next `getPrivateKey` unlocks it again, asking if need be.
        const std::scoped_lock guard(m_keyLock);
        m_privateKey.release();
    }

    VXBuffer getEncoded() const override { return m_facts.encoded; }
    PublicPrivateKeyPtr getPublicKey() const override { return m_publicKey; }
    VXBytes getKeyIdPGP() const override { return m_facts.key.keyId.bytes(); }
    VXBYTE getPublicAlgorithmPGP() const override { return m_facts.key.algorithm; }

    PublicPrivateKeyPtr getPrivateKey(VXSession* session, VXCSTR password) override
    {
        // The lock is held across the question to the user, so that threads that need the same key
        // at once lead to one question and share its answer. `std::mutex` is not recursive:
        // whatever answers the question must not call `getPrivateKey` or `clearPrivateKey` on this
        // key.
        const std::scoped_lock guard(m_keyLock);
        // Once unlocked, the key is handed out without looking at `password`, until
        // `clearPrivateKey` is called.
        if (m_privateKey)
            return m_privateKey;
        VX_RAISE_IF(m_secret.isEmpty(), VX_E_CRYPTO_IMPORT_KEY, "the key has no secret part");
        // The first byte can be read because an empty secret part was refused just above.
        const bool isProtected = m_secret.bytes()[0] != kUnprotected;
        // A key that was stored without a passphrase needs no question, which an unattended run could not answer.
        if (!isProtected || password)
            m_privateKey = unlock(session, vxPassphraseBytes(password));
        else if (const auto passphrase =
                     vxAskKeyPassphrase(session, text(), VX_PASSWORD_FOR_DECRYPT | VX_PASSWORD_SUBJECT_KEY))
            m_privateKey = unlock(session, *passphrase);
        // Reached after a wrong passphrase and also when none was given in answer. Nothing is kept
        // from the attempt, so a later call starts afresh.
        VX_RAISE_IF(!m_privateKey, VX_E_CRYPTO_IMPORT_KEY, "the passphrase does not open the secret key");
        return m_privateKey;
    }

private:
    VXBuffer findBlob(VXUINT32 selector) const override
    {
        switch (selector & VX_CERT_ITEM_MASK) {
        case VX_CERT_SUBJECT:
        case VX_CERT_ISSUER: {
            const std::string name = vxNarrow(m_facts.userId, VX_CP_UTF8);
            // A key without a user id is told apart by the id of its primary key, so that subject
            // and issuer are not empty.
            return name.empty() ? m_facts.primaryId : VXBuffer(vxBytes(name.data(), name.size()));
        }
        case VX_CERT_SERIAL:
        case VX_CERT_KEY_ID:
            return m_facts.key.keyId;
        case VX_CERT_PRIMARY_KEY_ID:
            return m_facts.primaryId;
        case VX_CERT_KEY_USAGE:
            return numberBlob(static_cast<VXUINT16>(
                (isEncryptionKey() ? VX_KEY_USAGE_KEY_ENCIPHERMENT | VX_KEY_USAGE_DATA_ENCIPHERMENT : 0) |
                (isSigningKey() ? VX_KEY_USAGE_DIGITAL_SIGNATURE | VX_KEY_USAGE_NON_REPUDIATION : 0)));
        default:
            return BaseCert::findBlob(selector);
        }
    }

    VXString findText(VXUINT32 selector) const override
    {
        // The last angle brackets count, so brackets earlier in the name do no harm. Without a
        // proper pair the whole user id is the name and the mail is empty; with nothing before the
        // bracket the name is empty and the mail can stand in for it.
        const std::wstring_view userId = m_facts.userId.view();
        const std::size_t open = userId.rfind(L'<');
        const std::size_t close = userId.rfind(L'>');
        const bool hasMail = open != userId.npos && close != userId.npos && open < close;
        std::wstring_view name = hasMail ? userId.substr(0, open) : userId;
        while (name.ends_with(L' '))
            name.remove_suffix(1);
        const VXString mail(hasMail ? userId.substr(open + 1, close - open - 1) : std::wstring_view());
        switch (selector & VX_CERT_ITEM_MASK) {
        case VX_CERT_DISPLAY_NAME:
            return m_facts.userId;
        case VX_CERT_SUBJECT:
        case VX_CERT_ISSUER: {
            if (selector & VX_CERT_OPTION_NO_FRIENDLY_NAME)
                return name.empty() ? mail : VXString(name);
            if (selector & VX_CERT_OPTION_SIMPLE)
                return m_facts.userId;
            VXString lines;
            if (!name.empty())
                lines += VXString(L"CN=") + VXString(name);
            if (!mail.isEmpty())
                lines +=
                    VXString(lines.isEmpty() ? L"E=" : (selector & VX_CERT_OPTION_ONE_LINE ? L"; E=" : L"\r\nE=")) +
                    mail;
            return lines;
        }
        case VX_CERT_EMAIL:
            return mail;
        default:
            return BaseCert::findText(selector);
        }
    }

    /// Empty when the passphrase is wrong.
    PublicPrivateKeyPtr unlock(VXSession* session, VXBytes passphrase) const
    {
        // Two outcomes must be kept apart here: an empty result means that the passphrase did not
        // fit, while raising means that the key is damaged or of an unsupported kind, which no
        // other passphrase would change.
        ByteReader reader(m_secret.bytes(), VX_E_CRYPTO_IMPORT_KEY);
        const VXBYTE usage = reader.u8();
        if (usage == kUnprotected) {
            const VXBytes rest = reader.rest();
            VX_RAISE_IF(rest.size() < kChecksumSize, VX_E_CRYPTO_IMPORT_KEY);
            const VXBytes numbers = rest.first(rest.size() - kChecksumSize);
            // Nothing was encrypted, so a checksum that differs can only mean damage; hence this
            // raises where the protected branches return nothing.
            VX_RAISE_IF(checksumOf(numbers) != vxLoad<VXUINT16>(rest.last(kChecksumSize).data(), VX_BIG_ENDIAN),
                        VX_E_CRYPTO_IMPORT_KEY, "the secret key is damaged");
            return vxCreatePublicPrivateKeyOpenSSL_PGP(m_facts.key.algorithm, m_publicNumbers, numbers);
        }
        // In the old form the usage byte is the cipher, and the key is a plain MD5 of the
        // passphrase. The values 254 and 255 are followed instead by a cipher byte and a full
        // specifier, which have to be read in that order, before the initialisation vector.
        VXBYTE cipher = usage;
        PGPStringToKey s2k;
        s2k.type = PGPStringToKey::kSimple;
        s2k.hash = kMD5;
        if (usage == kProtectedWithChecksum || usage == kProtectedWithDigest) {
            cipher = reader.u8();
            s2k = PGPStringToKey::read(reader);
        }
        // The vector is as long as one block of the cipher, so the cipher must be known by now.
        const VXBytes iv = reader.bytes(vxPGPBlockSize(cipher));
        const VXSimpleSecureBuffer key = s2k.deriveKey(session, passphrase, vxPGPKeySize(cipher));
        if (m_facts.key.version < 4) {
            VX_RAISE_IF(usage == kProtectedWithDigest, VX_E_CRYPTO_NO_ALGORITHM,
                        "a version 3 secret key checked by a digest");
            return unlockVersion3(session, cipher, key.bytes(), iv, reader.rest());
        }
        const VXSimpleSecureBuffer plain = vxPGPDecryptCFB(session, cipher, key.bytes(), iv, reader.rest());
        // In version 4 keys the numbers and their check value were encrypted in one run, so both
        // become readable together. A mismatch in either form of check is taken as a wrong
        // passphrase.
        const VXBytes opened = plain.bytes();
        if (usage == kProtectedWithDigest) {
            if (opened.size() < kSHA1Size)
                return nullptr;
            const VXBytes numbers = opened.first(opened.size() - kSHA1Size);
            const VXHashPtr hash = vxCreatePGPHash(session, kSHA1);
            hash->calculate(numbers.data(), static_cast<VXUINT32>(numbers.size()));
            VXBuffer digest;
            hash->getHashValue(digest);
            if (!std::ranges::equal(digest.bytes(), opened.last(kSHA1Size)))
                return nullptr;
            return vxCreatePublicPrivateKeyOpenSSL_PGP(m_facts.key.algorithm, m_publicNumbers, numbers);
        }
        if (opened.size() < kChecksumSize)
            return nullptr;
        const VXBytes numbers = opened.first(opened.size() - kChecksumSize);
        if (checksumOf(numbers) != vxLoad<VXUINT16>(opened.last(kChecksumSize).data(), VX_BIG_ENDIAN))
            return nullptr;
        return vxCreatePublicPrivateKeyOpenSSL_PGP(m_facts.key.algorithm, m_publicNumbers, numbers);
    }

    /// Version 3 keys encrypt only the digits of each number, not its bit count. The register of the cipher starts
    /// each number afresh from the last block of what was encrypted before it, and the checksum of the plain numbers
    /// follows them in the clear. Empty when the passphrase is wrong.
    PublicPrivateKeyPtr unlockVersion3(VXSession* session, VXBYTE cipher, VXBytes key, VXBytes iv, VXBytes sealed) const
    {
        ByteReader reader(sealed, VX_E_CRYPTO_IMPORT_KEY);
        VXSimpleSecureBuffer numbers;
        // Holds the last block of ciphertext, at first the initialisation vector, and keeps
        // exactly that length. After digits shorter than a block, the end of the block before them
        // stays in front.
        std::vector<VXBYTE> chain(iv.begin(), iv.end());
        while (reader.remaining() > kChecksumSize) {
            const VXUINT16 bits = reader.u16be();
            // Rounds the bit count up to whole bytes: 1024 bits take 128 bytes and 1025 take 129.
            // The count is in the clear, so the numbers can be told apart even under a wrong
            // passphrase.
            const VXBytes digits = reader.bytes((bits + 7U) / 8U);
            const VXBytes start = VXBytes(chain).last(iv.size());
            // The bit counts are put back in front of the decrypted digits, both because the key
            // is built from complete numbers and because the checksum covers the counts as well.
            ByteWriter(numbers).u16be(bits).bytes(vxPGPDecryptCFB(session, cipher, key, start, digits).bytes());
            chain.insert(chain.end(), digits.begin(), digits.end());
            chain.erase(chain.begin(), chain.end() - static_cast<std::ptrdiff_t>(iv.size()));
        }
        if (checksumOf(numbers.bytes()) != reader.u16be())
            return nullptr;
        return vxCreatePublicPrivateKeyOpenSSL_PGP(m_facts.key.algorithm, m_publicNumbers, numbers.bytes());
    }

    // The sum of all bytes modulo 65536, as the format stores it in two bytes. The bytes 01, 02
    // and FF give 258, stored as 01 02.
    static VXUINT16 checksumOf(VXBytes bytes)
    {
        return static_cast<VXUINT16>(std::accumulate(bytes.begin(), bytes.end(), 0U));
    }

    // Has to stay ahead of `m_secret`, since members are initialised in the order of their
    // declaration and the constructor fills `m_secret` from it.
    KeyFacts m_facts;
    VXBuffer m_publicBody;
    VXBuffer m_publicNumbers;
    const VXSimpleSecureBuffer m_secret;
    const PublicPrivateKeyPtr m_publicKey;
    // Guards `m_privateKey`. The other members do not change after construction and are read
    // without it.
    mutable std::mutex m_keyLock;
    PublicPrivateKeyPtr m_privateKey;
};

/// The packets of one transferable key, from its primary key to the next.
struct KeyGroup {
    Packet primary;
    std::vector<Packet> own; ///< The primary's signatures, user ids and their signatures, in order.
    struct Subkey {
        Packet key;
        std::vector<Packet> signatures;
    };
    std::vector<Subkey> subkeys;
};

// Sorts the flat list by position, which is the only thing that ties a signature to what it signs.
// Packets ahead of the first primary key are dropped, and once a subkey has begun, only signatures
// are taken, each for the latest subkey. Packets of other kinds are left out.
std::vector<KeyGroup> groupPackets(const std::vector<Packet>& packets)
{
    std::vector<KeyGroup> groups;
    for (const Packet& packet : packets) {
        if (packet.tag == PGP_TAG_PUBLIC_KEY || packet.tag == PGP_TAG_SECRET_KEY) {
            groups.push_back({packet, {}, {}});
        } else if (groups.empty()) {
            continue;
        } else if (packet.tag == PGP_TAG_PUBLIC_SUBKEY || packet.tag == PGP_TAG_SECRET_SUBKEY) {
            groups.back().subkeys.push_back({packet, {}});
        } else if (!groups.back().subkeys.empty()) {
            if (packet.tag == PGP_TAG_SIGNATURE)
                groups.back().subkeys.back().signatures.push_back(packet);
        } else if (packet.tag == PGP_TAG_SIGNATURE || packet.tag == PGP_TAG_USER_ID ||
                   packet.tag == PGP_TAG_USER_ATTRIBUTE) {
            groups.back().own.push_back(packet);
        }
    }
    return groups;
}

/// The date `seconds` after `created`; none for 0.
VXDate expiryOf(VXUINT32 created, VXUINT64 seconds)
{
    // Adding in 64 bits keeps a late creation time with a long validity from wrapping round to a
    // date in the past.
    return seconds ? VXDate(VXUINT64{created} + seconds) : VXDate();
}

// Flags can only take roles away from what the algorithm can do. An RSA key with flags 0x02 may
// only sign; a DSA key with 0x0C is left with no role. Without a flags subpacket the key keeps all
// the roles of its algorithm.
VXUINT32 rolesOf(VXBYTE algorithm, const std::optional<VXBYTE>& flags)
{
    VXUINT32 roles = rolesOfAlgorithm(algorithm);
    if (flags)
        roles &=
            ((*flags & kKeyFlagEncrypt) ? VX_KEY_ROLE_ENCRYPT : 0) | ((*flags & kKeyFlagSign) ? VX_KEY_ROLE_SIGN : 0);
    return roles;
}

// Adds the primary key and then each of its bound subkeys to `out`, as separate certificates. What
// is already in `out` stays there if something later in the group raises.
void readGroup(VXSession* session, const KeyGroup& group, VXCertificateList& out)
{
    const bool secret = group.primary.tag == PGP_TAG_SECRET_KEY;
    const std::optional<KeyPacket> primary = KeyPacket::parse(session, group.primary.body, secret);
    if (!primary)
        return;
    const VXKeyPair::PublicPrivateKeyPtr primaryKey =
        vxCreatePublicKeyOpenSSL_PGP(primary->algorithm, primary->publicNumbers);

    KeyFacts facts;
    facts.key = *primary;
    facts.primaryId = primary->keyId;
    facts.roles = rolesOfAlgorithm(primary->algorithm);
    // Older keys carry their validity in days within the packet: 30 days become 2,592,000 seconds.
    // Version 4 keys get theirs from the certifications below.
    if (primary->version < 4)
        facts.expires = expiryOf(primary->created, VXUINT64{primary->validDays} * kSecondsADay);

    const auto hashPrimary = [&](VXHash& hash) { KeyPacket::hashPublicKey(hash, primary->publicBody); };
    VXBuffer encoded;
    ByteWriter writer(encoded);
    // The public form is written even when a secret key was read, so the encoding handed out by
    // `getEncoded` holds no secret part.
    writePacket(writer, PGP_TAG_PUBLIC_KEY, primary->publicBody);
    VXBuffer firstUserId;
    VXBytes userId;
    bool inUserId = false;
    // Shared by all user ids, so the newest valid certification of the whole key sets its roles
    // and expiry, whichever user id it stands under. Of two from the same second the later packet
    // wins.
    VXUINT32 newestCertification = 0;
    for (const Packet& packet : group.own) {
        writePacket(writer, packet.tag, packet.body);
        if (packet.tag == PGP_TAG_USER_ID) {
            userId = packet.body;
            inUserId = true;
            if (firstUserId.isEmpty()) {
                ByteWriter firstWriter(firstUserId);
                // Kept as a whole packet, since every subkey's encoding repeats it. The first user
                // id also names the primary key and all its subkeys.
                writePacket(firstWriter, PGP_TAG_USER_ID, packet.body);
                facts.userId =
                    VXString(std::string_view(reinterpret_cast<const char*>(packet.body.data()), packet.body.size()),
                             VX_CP_UTF8);
            }
            continue;
        }
        if (packet.tag == PGP_TAG_USER_ATTRIBUTE) {
            // Signatures after an attribute certify that attribute. Without this they would be
            // checked against the user id before it.
            inUserId = false;
            continue;
        }
        const std::optional<Signature> signature = Signature::parse(packet.body);
        if (!signature)
            continue;
        // A revocation is believed only if the primary key itself made it. The flag is only ever
        // set, so no later signature can undo a valid revocation.
        if (!inUserId && signature->type == PGP_SIGNATURE_KEY_REVOCATION) {
            facts.revoked |= signature->verifies(session, *primary, *primaryKey, hashPrimary);
        } else if (inUserId && signature->type >= PGP_SIGNATURE_FIRST_CERTIFICATION &&
                   signature->type <= PGP_SIGNATURE_LAST_CERTIFICATION && signature->created >= newestCertification) {
            const bool valid = signature->verifies(session, *primary, *primaryKey, [&](VXHash& hash) {
                hashPrimary(hash);
                hashUserId(hash, userId, signature->version);
            });
            // Certifications by other people's keys end here too, because only the primary key's
            // own say counts for roles and expiry. `newestCertification` must not move for them,
            // or a stranger's signature could mask an older valid one.
            if (!valid)
                continue;
            newestCertification = signature->created;
            facts.roles = rolesOf(primary->algorithm, signature->keyFlags);
            // The expiry is replaced even when the newest certification names none, so a renewal
            // without an end date lifts an earlier one. A version 3 key keeps the date from its
            // packet.
            if (primary->version == 4)
                facts.expires = expiryOf(primary->created, signature->keyExpires.value_or(0));
        }
    }
    facts.encoded = encoded;
    // The primary key is listed even when no certification was found valid, with the roles of its
    // algorithm. `vxCreateOpenPGPKey` relies on that, as it writes no signatures.
    out.push_back(vxMake<PGPKeyCert>(facts, primaryKey));

    for (const KeyGroup::Subkey& subkey : group.subkeys) {
        const std::optional<KeyPacket> parsed =
            KeyPacket::parse(session, subkey.key.body, subkey.key.tag == PGP_TAG_SECRET_SUBKEY);
        if (!parsed)
            continue;
        KeyFacts subFacts;
        subFacts.key = *parsed;
        subFacts.primaryId = primary->keyId;
        subFacts.userId = facts.userId;
        // Binding and revocation of a subkey are both signed over the primary key followed by the
        // subkey. The order matters to the digest.
        const auto hashBoth = [&](VXHash& hash) {
            hashPrimary(hash);
            KeyPacket::hashPublicKey(hash, parsed->publicBody);
        };
        bool bound = false;
        VXUINT32 newestBinding = 0;
        for (const Packet& packet : subkey.signatures) {
            const std::optional<Signature> signature = Signature::parse(packet.body);
            if (!signature)
                continue;
            if (signature->type == PGP_SIGNATURE_SUBKEY_REVOCATION) {
                // It is the primary key that signs for the subkey, in both branches.
                subFacts.revoked |= signature->verifies(session, *primary, *primaryKey, hashBoth);
            } else if (signature->type == PGP_SIGNATURE_SUBKEY_BINDING && signature->created >= newestBinding &&
                       signature->verifies(session, *primary, *primaryKey, hashBoth)) {
                bound = true;
                newestBinding = signature->created;
                subFacts.roles = rolesOf(parsed->algorithm, signature->keyFlags);
                subFacts.expires = expiryOf(parsed->created, signature->keyExpires.value_or(0));
            }
        }
        // A subkey counts only when its primary key has vouched for it.
        if (!bound)
            continue;
        // Lets the subkey be read again on its own: the primary key has to lead, as the signatures
        // can be checked only against it, and the signatures have to follow the subkey directly
        // for `groupPackets` to assign them.
        VXBuffer subEncoded;
        ByteWriter subWriter(subEncoded);
        writePacket(subWriter, PGP_TAG_PUBLIC_KEY, primary->publicBody);
        subWriter.bytes(firstUserId);
        writePacket(subWriter, PGP_TAG_PUBLIC_SUBKEY, parsed->publicBody);
        for (const Packet& packet : subkey.signatures)
            writePacket(subWriter, packet.tag, packet.body);
        subFacts.encoded = subEncoded;
        // A subkey whose numbers OpenSSL does not accept is left out, and the loop goes on with
        // the next one.
        try {
            out.push_back(
                vxMake<PGPKeyCert>(subFacts, vxCreatePublicKeyOpenSSL_PGP(parsed->algorithm, parsed->publicNumbers)));
        } catch (const VXException& failure) {
            if (failure.getStatus() == VX_E_OUT_OF_MEMORY)
                throw;
        }
    }
}

} // namespace

VXCertificateList vxReadOpenPGPKeys(VXSession* session, VXBytes data, VXCSTR)
{
    // Has to live until the loop is done, as all packets and groups are views into it. The
    // certificates keep copies and do not depend on it.
    const VXBuffer binary = removeArmour(data);
    VXCertificateList keys;
    for (const KeyGroup& group : groupPackets(readPackets(binary.bytes()))) {
        // One key that cannot be used, or is damaged, does not keep the others from loading.
        try {
            readGroup(session, group, keys);
        } catch (const VXException& failure) {
            if (failure.getStatus() == VX_E_OUT_OF_MEMORY)
                throw;
        }
    }
    return keys;
}

// Builds the packets of an unsigned RSA key and sends them through `vxReadOpenPGPKeys`, so that
// the key id and all other facts are worked out in one place only.
VXCertificatePtr vxCreateOpenPGPKey(VXSession* session, const VXOpenPGPKeyFields& fields)
{
    VX_RAISE_IF(fields.algorithm < VX_PGP_KEY_RSA || fields.algorithm > VX_PGP_KEY_RSA_SIGN_ONLY ||
                    fields.modulus.empty() || fields.exponent.empty() || VXString::length(fields.userId) == 0,
                VX_E_INVALID_PARAMETER);
    const auto created = static_cast<VXUINT32>(fields.created.getStdTime64());
    VXBuffer body;
    ByteWriter key(body);
    key.u8(fields.version4 ? 4 : 3).u32be(created);
    // Only the version 3 packet has room for a validity. In version 4 it would stand in a
    // self-signature, and none is written here.
    if (!fields.version4) {
        const VXINT64 days =
            fields.expires.isEmpty()
                ? 0
                : (fields.expires.getStdTime64() - fields.created.getStdTime64()) / static_cast<VXINT64>(kSecondsADay);
        // Whole days between the two dates, held to what two bytes can store: 100,000 seconds give
        // 1 day, 70,000 days are cut to 65,535, and an expiry before the creation gives 0.
        key.u16be(static_cast<VXUINT16>(std::clamp<VXINT64>(days, 0, UINT16_MAX)));
    }
    key.u8(fields.algorithm);
    // A number of this format begins with its highest set bit. The body also goes into the
    // fingerprint, so the numbers need one fixed form for the same key to get the same id.
    vxWriteMPI(key, vxTrimLeadingZeros(fields.modulus));
    vxWriteMPI(key, vxTrimLeadingZeros(fields.exponent));

    const std::string userId = vxNarrow(fields.userId, VX_CP_UTF8);
    VXBuffer packets;
    ByteWriter writer(packets);
    writePacket(writer, PGP_TAG_PUBLIC_KEY, body);
    writePacket(writer, PGP_TAG_USER_ID, vxBytes(userId.data(), userId.size()));
    VXCertificateList keys = vxReadOpenPGPKeys(session, packets, nullptr);
    // The reader drops a key that it cannot use without raising, so an empty list is how bad
    // fields show themselves here.
    VX_RAISE_IF(keys.size() != 1, VX_E_INVALID_PARAMETER);
    return keys.front();
}
