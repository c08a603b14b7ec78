#pragma once

// Passphrase keys (RFC 4880, 3.7) and the encrypted data packets (5.7, 5.13) of OpenPGP.

#include "pgp/PGPPacket.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXDataTransform.h>
#include <Arcavel/VXHash.h>

#include <vector>

class VXSession;

/// How a key is made from a passphrase.
struct PGPStringToKey {
    static constexpr VXBYTE kSimple = 0;
    static constexpr VXBYTE kSalted = 1;
    static constexpr VXBYTE kIterated = 3;

    VXBYTE type = kIterated;
    VXBYTE hash = 0;
    VXBYTE salt[8] = {};
    VXBYTE codedCount = 0;

    /// Raises VX_E_CRYPTO_NO_ALGORITHM for a kind or hash that is not known.
    static PGPStringToKey read(ByteReader& in);
    void write(ByteWriter& out) const;
    /// A key of `size` bytes.
    VXSimpleSecureBuffer deriveKey(VXSession* session, VXBytes passphrase, VXUINT32 size) const;
};

/// A new iterated and salted specifier with SHA-256.
PGPStringToKey vxNewPGPStringToKey(VXSession* session);

/// The bytes of a new random key, salt or prefix.
VXSimpleSecureBuffer vxRandomPGPBytes(VXSession* session, VXUINT32 count);

/// The block size and key size of an OpenPGP cipher number; raises VX_E_CRYPTO_NO_ALGORITHM for one that is unknown.
VXUINT32 vxPGPBlockSize(VXBYTE cipher);
VXUINT32 vxPGPKeySize(VXBYTE cipher);

/// Whether the cipher number is one that there is.
bool vxIsPGPCipher(VXBYTE cipher);
/// A digest by its OpenPGP hash number; raises VX_E_CRYPTO_NO_ALGORITHM for one that is unknown.
VXHashPtr vxCreatePGPHash(VXSession* session, VXBYTE number);
/// The OpenPGP number of a `VX_HASH_ALG`; raises VX_E_CRYPTO_NO_ALGORITHM for one that has none.
VXBYTE vxPGPHashNumber(VXUINT32 alg);
/// Decrypts `sealed` in plain CFB mode, starting from `iv`.
VXSimpleSecureBuffer vxPGPDecryptCFB(VXSession* session, VXBYTE cipher, VXBytes key, VXBytes iv, VXBytes sealed);
/// Encrypts `plain` in plain CFB mode from a zero IV, as a passphrase packet holds its session key.
VXSimpleSecureBuffer vxPGPSealCFB(VXSession* session, VXBYTE cipher, VXBytes key, VXBytes plain);
/// Decrypts the session key that a passphrase packet holds, with the passphrase's key.
VXSimpleSecureBuffer vxPGPOpenSessionKey(VXSession* session, VXBYTE cipher, VXBytes key, VXBytes sealed);

/// Whether `key` opens encrypted data that begin with `sealedPrefix`, the block size plus 2 bytes.
bool vxPGPKeyOpens(VXSession* session, VXBYTE cipher, VXBytes key, VXBytes sealedPrefix);

/// Decrypts the body of an encrypted data packet, protected (tag 18, whose version byte has been read) or not (tag 9),
/// whose first block size plus 2 bytes, `sealedPrefix`, have been read. Raises VX_S_NEED_PASSWORD at once when the
/// check bytes show a wrong key, and VX_E_ARCHIVE_CHECKSUM at the end when the data of a protected packet do not
/// match its modification code. Where the body is cut short, what was decrypted before the cut comes first.
class PGPDecryptStream final : public PGPPassStream {
public:
    PGPDecryptStream(VXSession* session, VXStream* body, VXBYTE cipher, VXBytes key, VXBytes sealedPrefix,
                     bool isProtected);

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    /// Decrypted data may be waiting when the packet's body has ended.
    VXUINT32 getStat(VXStat* stat = nullptr) override { return PGPPassStream::getStat(stat) & ~VX_STREAM_EOF; }

private:
    /// Fills `m_ahead` with decrypted bytes; false when the body has ended.
    bool decryptMore();
    void checkModificationCode();

    VXPtr<VXDataTransform> m_cipher;
    VXHashPtr m_hash;
    const bool m_protected;
    /// Decrypted bytes not yet handed out; the last 22 of a protected packet are its modification code.
    std::vector<VXBYTE> m_ahead;
    size_t m_aheadStart = 0;
    /// The start of what the hash has not yet taken in `m_ahead`.
    size_t m_hashed = 0;
    bool m_ended = false;
    /// The body was cut short; what was decrypted before is still handed out.
    bool m_cut = false;
};

/// Encrypts what is written into a protected data packet's body (`body` takes the bytes after the version byte, which
/// this writes), and adds the modification code at `close`, which does not close `body`.
class PGPEncryptStream final : public PGPPassStream {
public:
    PGPEncryptStream(VXSession* session, VXStream* body, VXBYTE cipher, VXBytes key);
    ~PGPEncryptStream() override { closeQuietly(); }

    VXUINT32 write(const void* data, VXUINT32 size) override;
    void flush() override {}
    void close() override;

private:
    void encrypt(VXBytes plain);

    VXPtr<VXDataTransform> m_cipher;
    VXHashPtr m_hash;
};
