#pragma once

#include "certs/x509/CertificateBundle.h"

/// Gathers certificates, CRLs and one private key from the forms in which files hold them. Each reading operation gives
/// false for bytes that it cannot make out or open.
class X509Decoder {
public:
    /// `label` names the file when a passphrase is asked for.
    X509Decoder(VXSession* session, VXCSTR label) : m_session(session), m_label(label) {}

    /// PKCS #12, PKCS #7, a certificate or a CRL in DER, or any number of them in PEM.
    VXBOOL read(VXBytes data);
    /// PKCS #7 only, in DER or PEM.
    VXBOOL readPKCS7(VXBytes data);
    /// A private key in DER or PEM, encrypted or not.
    VXBOOL readKey(VXBytes data);

    /// What was read, with the key attached to the certificates that it belongs to. Ends the decoder's use.
    CertificateBundle finish();

    /// Whether a PKCS #12 file or a private key was protected, and the passphrase given did not open it.
    bool wasPassphraseWrong() const { return m_passphraseWrong; }

private:
    using Reader = VXBOOL (X509Decoder::*)(VXBytes);
    struct Form {
        std::string_view pemLabel;
        Reader read;
    };

    VXBOOL readForms(VXBytes data, std::span<const Form> forms);
    VXBOOL readCertificateDER(VXBytes der);
    VXBOOL readCRLDER(VXBytes der);
    VXBOOL readPKCS7DER(VXBytes der);
    VXBOOL readPKCS12DER(VXBytes der);
    EVP_PKEY_Auto decodeKeyPEM(VXBytes text);
    EVP_PKEY_Auto decodeKeyDER(VXBytes der);
    std::optional<VXSimpleSecureBuffer> askPassphrase(VXUINT32 subject) const;

    VXSession* const m_session;
    const VXCSTR m_label;
    X509Stack_Auto m_certificates = vxNewX509Stack();
    std::vector<VXCRLPtr> m_crls;
    EVP_PKEY_Auto m_key;
    bool m_passphraseWrong = false;
};

VXBOOL vxContainsText(VXBytes data, std::string_view text);
