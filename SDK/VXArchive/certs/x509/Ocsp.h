#pragma once

#include "certs/x509/X509Handles.h"

#include <ctime>

class VXSession;

struct OcspAnswer {
    VXUINT32 status = 0; ///< VX_CERT_STATUS bits.
    std::time_t revokedSince = 0;
};

/// Asks the responders that `certificate` names (RFC 6960), until one answers; a certificate that names none is good.
/// An answer counts when it is current, is no replay, and is signed by the issuer or by a responder that the issuer
/// appointed. `chain` and `trusted` serve to verify that.
OcspAnswer vxAskOcspResponder(VXSession& session, X509* certificate, X509* issuer, STACK_OF(X509) * chain,
                              X509_STORE* trusted);
