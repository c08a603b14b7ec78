#pragma once

#include "certs/x509/X509Handles.h"

#include <Arcavel/VXCRL.h>

#include <optional>

/// Certificates and CRLs that are stored or sent together.
struct CertificateBundle {
    VXCertificateList certificates;
    std::vector<VXCRLPtr> crls;

    /// As DER PKCS #7 signed data without signers, in this order. OpenPGP keys are left out.
    VXBuffer encodePKCS7() const;
    /// The reverse, from DER or PEM; nothing for other bytes.
    static std::optional<CertificateBundle> decodePKCS7(VXSession* session, VXBytes data);
    /// As `vxCreateCertificate` describes it; `passphraseWrong`, when given, as the decoder's `wasPassphraseWrong`.
    static std::optional<CertificateBundle> decode(VXSession* session, VXBytes data, VXBytes key, VXCSTR label,
                                                   bool* passphraseWrong = nullptr);
};
