#pragma once

#include <Arcavel/VXCertificate.h>

/// How a profile judges the user's own certificates.
struct CertificateRules {
    enum Flags : VXUINT32 {
        kStrict = 0x1,          ///< The strict check and the personal filters must be passed.
        kCheckRevocation = 0x2, ///< Otherwise a certificate's revocation status is ignored.
    };

    /// The certificate's VX_CERT_STATUS bits as these rules see them, for a VX_KEY_USAGE.
    VXUINT32 statusOf(VXSession* session, const VXCertificate& certificate, VXUINT32 usage) const;
    /// Whether the certificate has a private key, a clear status, and passes the personal filters.
    bool approve(VXSession* session, VXCertificate& certificate, VXUINT32 usage) const;

    VXUINT32 flags = 0;
    VXUINT32 strictFlags = VX_STRICT_ALL;
    VXString filterIssuer;  ///< Empty for any.
    VXString filterSubject; ///< An organisational unit; empty for any.
};
