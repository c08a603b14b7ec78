#pragma once

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXDate.h>

/// An RFC 3161 time-stamp whose signature has been verified with the authority's certificate inside it.
/// Whether that authority deserves trust is another question.
struct TimestampToken {
    VXBuffer der;
    VXDate time;
    VXUINT16 hashAlg = 0;
    VXBuffer imprint;
    VXBuffer nonce; ///< Big-endian, without leading zeros; may be empty.
    VXCertificatePtr authority;
    VXCertificateStorePtr certificates;

    /// Raises `VX_E_ZIP_TIMESTAMP` for a token that is malformed, wrongly signed, or signed with a certificate that is
    /// not meant for time-stamps.
    static TimestampToken parse(VXSession* session, VXBytes der);
    /// Has the authority at `url` stamp a digest. Raises unless the answer is a good token for just this request.
    static TimestampToken request(VXSession* session, VXCSTR url, VXUINT16 hashAlg, VXBytes digest);

    bool covers(VXUINT16 algorithm, VXBytes digest) const;
};

/// The DER AlgorithmIdentifier of a hash algorithm.
VXBuffer vxEncodeHashAlgorithm(VXUINT16 hashAlg);
