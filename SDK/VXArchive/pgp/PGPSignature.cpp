/*
 * Parses signature and one-pass signature packets and computes the digest that a signature covers.
 * Parsing a signature also builds its trailer, the bytes that are hashed after the signed data.
 * The data go through PGPSignedDigest::add in order, in chunks of any size, and finish then adds
 * the trailer and gives the hash value. Issuer key ids are gathered from the subpackets, and ids
 * that contradict each other leave the signature without an issuer.
 */
#include "pgp/PGPSignature.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>

#include <algorithm>

namespace {

constexpr VXBYTE kVersion3 = 3;
/// A version 3 signature hashes its type and creation time.
constexpr VXBYTE kVersion3HashedSize = 5;
constexpr VXBYTE kTrailerMark = 0xFF;
constexpr VXBYTE kFingerprintVersion4 = 4;
constexpr size_t kFingerprintSize = 20;
constexpr VXBYTE kTwoOctetStart = 192;
constexpr VXBYTE kFourOctetMark = 255;

enum PGPPublicKeyNumber : VXBYTE {
    PGP_RSA = 1,
    PGP_RSA_ENCRYPT_ONLY = 2,
    PGP_RSA_SIGN_ONLY = 3,
};

// Takes the tail of `bytes`, which must be at least as long as a key id.
PGPKeyId keyIdOf(VXBytes bytes)
{
    PGPKeyId id{};
    std::ranges::copy(bytes.last(id.size()), id.begin());
    return id;
}

/// Notes each key that the issuer subpackets of `area` name.
void readIssuers(VXBytes bytes, PGPSignaturePacket& signature)
{
    ByteReader area(bytes, VX_E_ARCHIVE_INVALID_FORMAT);
    while (!area.atEnd()) {
        const VXUINT32 length = vxReadPGPSubpacketLength(area);
        // The length counts the type byte, so a subpacket has at least one byte.
        VX_RAISE_IF(length == 0, VX_E_ARCHIVE_INVALID_FORMAT, "empty signature subpacket");
        ByteReader subpacket = area.sub(length);
        // The critical bit shares the byte with the type and is masked off, so that an issuer is
        // recognised with or without it.
        const VXBYTE type = subpacket.u8() & ~PGP_SUBPACKET_CRITICAL;
        // An issuer gives the key id itself, a version 4 fingerprint ends with it.
        const bool namesKey = (type == PGP_SUBPACKET_ISSUER && subpacket.remaining() == sizeof(PGPKeyId)) ||
                              (type == PGP_SUBPACKET_ISSUER_FINGERPRINT &&
                               subpacket.remaining() == 1 + kFingerprintSize && subpacket.u8() == kFingerprintVersion4);
        if (!namesKey)
            continue;
        // For a fingerprint the test above has already consumed the version byte, so the 20
        // fingerprint bytes are left and their tail is the id.
        const PGPKeyId named = keyIdOf(subpacket.rest());
        // Naming the same key again is no conflict. Once set, the flag stays, even if later
        // subpackets agree with each other.
        signature.conflictingIssuers = signature.conflictingIssuers || (signature.issuer && signature.issuer != named);
        signature.issuer = named;
    }
}

} // namespace

VXUINT32 vxReadPGPSubpacketLength(ByteReader& area)
{
    const VXBYTE first = area.u8();
    if (first < kTwoOctetStart)
        return first;
    // Unlike packet lengths, these have no partial form, so 192 to 254 all begin two bytes. For
    // 200 and 10: (8 << 8) + 10 + 192 = 2250.
    if (first < kFourOctetMark)
        return ((VXUINT32{first} - kTwoOctetStart) << 8) + area.u8() + kTwoOctetStart;
    return area.u32be();
}

VXBuffer vxPGPSignatureTrailer(VXBytes hashedPart)
{
    // Six bytes follow the hashed part: version, mark and a four-byte size that does not count
    // these six. A hashed part of 25 bytes gives a trailer of 31.
    VXBuffer trailer(hashedPart);
    ByteWriter(trailer)
        .u8(PGPSignaturePacket::kVersion)
        .u8(kTrailerMark)
        .u32be(static_cast<VXUINT32>(hashedPart.size()));
    return trailer;
}

VXUINT64 vxPGPKeyIdNumber(const PGPKeyId& keyId)
{
    return ByteReader(keyId).u64be();
}

PGPOnePass PGPOnePass::parse(VXBytes body)
{
    ByteReader in(body, VX_E_ARCHIVE_INVALID_FORMAT);
    VX_RAISE_IF(in.u8() != kVersion, VX_E_ARCHIVE_INVALID_FORMAT, "one-pass signature version");
    PGPOnePass onePass;
    onePass.type = in.u8();
    onePass.hash = in.u8();
    onePass.publicAlgorithm = in.u8();
    std::ranges::copy(in.bytes(onePass.keyId.size()), onePass.keyId.begin());
    onePass.last = in.u8() != 0;
    // The packet has a fixed size, so bytes left over are refused just as missing ones are.
    VX_RAISE_IF(!in.atEnd(), VX_E_ARCHIVE_INVALID_FORMAT, "one-pass signature size");
    return onePass;
}

VXBuffer PGPOnePass::encode() const
{
    VXBuffer body;
    ByteWriter(body).u8(kVersion).u8(type).u8(hash).u8(publicAlgorithm).bytes(keyId).u8(last ? 1 : 0);
    return body;
}

PGPSignaturePacket PGPSignaturePacket::parse(VXBytes body)
{
    ByteReader in(body, VX_E_ARCHIVE_INVALID_FORMAT);
    PGPSignaturePacket signature;
    signature.version = in.u8();
    if (signature.version == kVersion3) {
        VX_RAISE_IF(in.u8() != kVersion3HashedSize, VX_E_ARCHIVE_INVALID_FORMAT, "version 3 signature");
        // Here the trailer is only the type byte and the four time bytes, with no mark or size
        // added; the type is therefore its first byte.
        signature.trailer = VXBuffer(in.bytes(kVersion3HashedSize));
        signature.type = signature.trailer.data()[0];
        signature.issuer = keyIdOf(in.bytes(sizeof(PGPKeyId)));
        signature.publicAlgorithm = in.u8();
        signature.hash = in.u8();
    } else if (signature.version == kVersion) {
        signature.type = in.u8();
        signature.publicAlgorithm = in.u8();
        signature.hash = in.u8();
        const VXBytes hashed = in.bytes(in.u16be());
        // Must come before the unhashed area is read: the position now marks the end of the hashed
        // one. With 10 bytes of hashed subpackets it is 1 + 3 + 2 + 10 = 16.
        signature.trailer = vxPGPSignatureTrailer(body.first(in.position()));
        const VXBytes unhashed = in.bytes(in.u16be());
        readIssuers(hashed, signature);
        readIssuers(unhashed, signature);
    } else {
        vxRaise(VX_E_UNSUPPORTED_VERSION, "signature version");
    }
    // Runs after both areas have been read, since one may contradict the other.
    if (signature.conflictingIssuers)
        signature.issuer.reset();
    std::ranges::copy(in.bytes(signature.digestStart.size()), signature.digestStart.begin());
    // Everything left is kept undecoded, as its layout depends on the public-key algorithm.
    signature.numbers = VXBuffer(in.rest());
    VX_RAISE_IF(signature.numbers.size() == 0, VX_E_ARCHIVE_INVALID_FORMAT, "signature without numbers");
    return signature;
}

void PGPSignedDigest::add(VXBytes data)
{
    if (!m_text) {
        m_hash->calculate(data.data(), static_cast<VXUINT32>(data.size()));
        return;
    }
    // A line end that lacks its CR gets one.
    static constexpr VXBYTE kLineEnd[] = {'\r', '\n'};
    size_t start = 0;
    for (size_t index = 0; index < data.size(); ++index) {
        // At the start of a chunk the preceding byte is gone, so m_afterCR stands in for it: "a\r"
        // followed by "\nb" gets no second CR. Within one chunk, "a\nb" is hashed as "a", CR LF,
        // "b".
        if (data[index] == '\n' && !(index > 0 ? data[index - 1] == '\r' : m_afterCR)) {
            m_hash->calculate(data.data() + start, static_cast<VXUINT32>(index - start));
            m_hash->calculate(kLineEnd, sizeof kLineEnd);
            start = index + 1;
        }
    }
    m_hash->calculate(data.data() + start, static_cast<VXUINT32>(data.size() - start));
    // An empty chunk must leave the flag alone, or a CR before it would be forgotten.
    if (!data.empty())
        m_afterCR = data.back() == '\r';
}

VXBuffer PGPSignedDigest::finish(VXBytes trailer)
{
    // The trailer is hashed as it is, even for text: it is binary, and a byte of value 10 in it is
    // no line end.
    m_hash->calculate(trailer.data(), static_cast<VXUINT32>(trailer.size()));
    VXBuffer value;
    m_hash->getHashValue(value);
    return value;
}

bool vxIsSamePGPKeyKind(VXBYTE a, VXBYTE b)
{
    // Sign-only RSA counts as plain RSA, so 1 and 3 match. Encrypt-only RSA matches nothing, not
    // even itself; testing `a` is enough, because `b` can equal it only by being 2 too.
    const auto kindOf = [](VXBYTE number) { return number == PGP_RSA_SIGN_ONLY ? VXBYTE{PGP_RSA} : number; };
    return kindOf(a) == kindOf(b) && a != PGP_RSA_ENCRYPT_ONLY;
}
