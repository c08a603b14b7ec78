#pragma once

#include "certs/x509/X509Handles.h"

#include <ctime>
#include <set>
#include <string>

class VXSession;

struct OcspAnswer {
    VXUINT32 status = 0; ///< VX_CERT_STATUS bits.
    std::time_t revokedSince = 0;
    /// A responder said that the certificate is good. A certificate that names no responder has status 0 without it.
    bool vouched = false;
};

/// Asks the responders that `certificate` names (RFC 6960), until one answers.
/// An answer counts when it is current, is no replay, and is signed by the issuer or by a responder that the issuer
/// appointed. `chain` and `trusted` serve to verify that.
///
/// All the responders of one certificate together are waited for no longer than the network time-out, and not at all
/// once the run is interrupted. The server of a responder that did not answer is added to `silent` (as
/// "http://host:port"), and is not asked again.
OcspAnswer vxAskOcspResponder(VXSession& session, X509* certificate, X509* issuer, STACK_OF(X509) * chain,
                              X509_STORE* trusted, std::set<std::string>& silent);
