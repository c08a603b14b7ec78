#pragma once

// The signature packets of OpenPGP messages (RFC 4880, 5.2 and 5.4), and the digest of the data that they sign.

#include <Arcavel/VXBuffer.h>
#include <Arcavel/VXHash.h>

#include <array>
#include <optional>

class ByteReader;
class VXSession;
class VXStream;

using PGPKeyId = std::array<VXBYTE, 8>;

enum PGPSignatureType : VXBYTE {
    PGP_SIGNATURE_BINARY = 0x00,
    /// Signs the text with its line ends as CR LF.
    PGP_SIGNATURE_TEXT = 0x01,
    /// A user id's certifications run from the generic to the positive one.
    PGP_SIGNATURE_FIRST_CERTIFICATION = 0x10,
    PGP_SIGNATURE_LAST_CERTIFICATION = 0x13,
    PGP_SIGNATURE_SUBKEY_BINDING = 0x18,
    PGP_SIGNATURE_KEY_REVOCATION = 0x20,
    PGP_SIGNATURE_SUBKEY_REVOCATION = 0x28,
};

enum PGPSubpacketType : VXBYTE {
    PGP_SUBPACKET_CREATION_TIME = 2,
    PGP_SUBPACKET_KEY_EXPIRATION = 9,
    PGP_SUBPACKET_ISSUER = 16,
    PGP_SUBPACKET_KEY_FLAGS = 27,
    PGP_SUBPACKET_ISSUER_FINGERPRINT = 33,
};

/// Marks a subpacket type that a reader must understand.
inline constexpr VXBYTE PGP_SUBPACKET_CRITICAL = 0x80;

/// The length of the next subpacket of a signature's area, which `area` stands at.
VXUINT32 vxReadPGPSubpacketLength(ByteReader& area);

/// What the digest of a version 4 signature takes after the data: `hashedPart`, the packet from its version to the
/// end of the signed subpackets, then a mark and its size.
VXBuffer vxPGPSignatureTrailer(VXBytes hashedPart);

/// The key id as one number, most significant byte first.
VXUINT64 vxPGPKeyIdNumber(const PGPKeyId& keyId);

/// What a one-pass signature packet announces: the signature that follows the data.
struct PGPOnePass {
    static constexpr VXBYTE kVersion = 3;

    VXBYTE type = 0;
    VXBYTE hash = 0;
    VXBYTE publicAlgorithm = 0;
    PGPKeyId keyId{};
    /// The last of the one-pass packets in front of the data.
    bool last = true;

    /// Raises VX_E_ARCHIVE_INVALID_FORMAT for a body of another layout.
    static PGPOnePass parse(VXBytes body);
    VXBuffer encode() const;
};

/// A signature packet of version 3 or 4.
struct PGPSignaturePacket {
    static constexpr VXBYTE kVersion = 4;
    /// The first bytes of the digest, which the packet shows for a quick check.
    static constexpr size_t kDigestStartSize = 2;

    VXBYTE version = 0;
    VXBYTE type = 0;
    VXBYTE publicAlgorithm = 0;
    VXBYTE hash = 0;
    /// The key that the packet claims made it. Nothing when it names none, or names two different ones.
    std::optional<PGPKeyId> issuer;
    /// The issuer subpackets disagree, which no signer writes.
    bool conflictingIssuers = false;
    /// What the digest takes after the data.
    VXBuffer trailer;
    std::array<VXBYTE, kDigestStartSize> digestStart{};
    /// The numbers of the signature, as they are stored.
    VXBuffer numbers;

    /// Raises VX_E_ARCHIVE_INVALID_FORMAT for a damaged body, and VX_E_UNSUPPORTED_VERSION for another version.
    static PGPSignaturePacket parse(VXBytes body);
};

/// The digest of the data that one signature covers. A text signature takes every line end as CR LF.
class PGPSignedDigest {
public:
    PGPSignedDigest(VXHashPtr hash, bool text) : m_hash(std::move(hash)), m_text(text) {}

    void add(VXBytes data);
    /// The digest after `trailer`; it takes no more data.
    VXBuffer finish(VXBytes trailer);
    VXHash& hash() const { return *m_hash; }

private:
    VXHashPtr m_hash;
    const bool m_text;
    bool m_afterCR = false;
};

/// Whether a signature by an OpenPGP public-key algorithm can be checked with a key of another number: RSA keys may
/// say that they only sign.
bool vxIsSamePGPKeyKind(VXBYTE a, VXBYTE b);
