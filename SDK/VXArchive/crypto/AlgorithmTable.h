#pragma once

#include <Arcavel/VXCryptoAlg.h>

#include <openssl/types.h>

/// Who implements an algorithm.
enum class AlgorithmSource {
    OpenSSL,
    OpenSSLLegacy,
    Builtin
};

/// An algorithm, and the names under which OpenSSL has it.
struct AlgorithmRow : VXAlg {
    AlgorithmSource source;
    const char* openSSLName; ///< The digest, the stream cipher, or the block cipher in CBC mode.
    const char* cfbName;     ///< Null without a CFB mode.

    VXBOOL matches(VXUINT32 wantedId, VXUINT32 bits) const
    {
        return id == wantedId && ((flags & VX_ALG_FLAG_FIXED_LENGTH) || length == bits);
    }
    VXBOOL isAllowed() const { return (flags & VX_ALG_FLAG_FIPS) || !vxIsFIPS(); }
    /// Starts OpenSSL only for the rows that it may lack.
    VXBOOL isAvailable() const;
    /// The size of a key in bytes, which for the DES family includes the parity bits.
    VXUINT32 keySize() const;

    // Fetched once and kept. Null when OpenSSL has no such algorithm.
    const EVP_MD* digest() const;
    const EVP_CIPHER* cipher(VXUINT32 mode) const;
};

/// Every algorithm that the engine knows, in the order of listings.
std::span<const AlgorithmRow> vxAlgorithmTable();

/// The row of an algorithm that may be used now; raises VX_E_CRYPTO_NO_ALGORITHM or VX_E_CRYPTO_NOT_FIPS.
const AlgorithmRow& vxRequireAlgorithm(VXUINT32 id, VXUINT32 bits);

/// OpenSSL's form of a digest, whatever the mode; raises VX_E_CRYPTO_NO_ALGORITHM for anything else.
const EVP_MD* vxGetOpenSSLDigest(VXUINT32 id);

/// The digest of `data`, whatever the mode: for identifiers, which protect nothing.
VXBuffer vxDigestOf(VXUINT32 id, VXBytes data);

/// A row as an object.
class CryptoAlgorithm final : public VXCryptoAlg {
public:
    explicit CryptoAlgorithm(const AlgorithmRow& row) : m_row(row) {}

    VXUINT32 id() const override { return m_row.id; }
    VXCSTR name() const override { return m_row.name; }
    VXUINT32 length() const override { return m_row.length; }
    VXUINT32 flags() const override { return m_row.flags; }
    VXUINT32 version() const override { return m_row.version; }

private:
    const AlgorithmRow& m_row;
};
