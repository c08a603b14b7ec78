#pragma once

#include "pgp/PGPSignature.h"

#include <Arcavel/VXCertificate.h>
#include <Arcavel/VXSecurityInformation.h>
#include <Arcavel/VXStream.h>

#include <vector>

class VXSignatureList;

/// Signs one message (RFC 4880, 5.4 and 11.3): one-pass packets in front of the literal data, and the signatures after
/// them, one for each signer. Not thread-safe.
class PGPSigner {
public:
    /// The signers that `list` names. Each must have a secret key that signs, itself or in a subkey of the secret
    /// ring; it is opened now, so that a wrong passphrase fails before any data. Raises VX_E_CRYPTO_IMPORT_KEY for a
    /// signer without such a key.
    PGPSigner(VXSession* session, const VXSignatureList& list);

    bool isEmpty() const { return m_signers.empty(); }

    /// Writes the one-pass packets, and starts the digests of a text or of binary data.
    void begin(VXStream& packets, bool text);
    /// What is written to it is hashed, and goes on to `literal`, the literal data.
    VXStreamPtr signedData(VXStream* literal);
    /// Writes the signature packets.
    void end(VXStream& packets);

    /// The signers, for the listeners.
    std::vector<VXSignerInformation> signers() const;

private:
    struct Signer {
        VXCertificatePtr key;
        VXUINT16 hashAlg = 0;
        std::optional<PGPSignedDigest> digest;
    };

    VXBuffer signatureOf(Signer& signer) const;

    VXPtr<VXSession> m_session;
    std::vector<Signer> m_signers;
    VXBYTE m_type = PGP_SIGNATURE_BINARY;
    VXUINT32 m_time = 0;
};
