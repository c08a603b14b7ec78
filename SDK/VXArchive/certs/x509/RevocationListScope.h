#pragma once

#include "certs/x509/X509Handles.h"

#include <ctime>

/// Whether `crl` is the whole of what its issuer has revoked for certificates such as `certificate`, so that not being
/// on it means not being revoked. It is not when it was issued after `now`; when it bears a critical extension that is
/// not understood here, in itself or in an entry; when it is limited to some reasons, to certificates of authorities
/// or to others, as the certificate is not, or to a distribution point that the certificate does not name; or when it
/// is indirect. Whether it is current, and who signed it, is for the caller to check.
bool vxRevocationListCovers(X509_CRL* crl, X509* certificate, std::time_t now);
