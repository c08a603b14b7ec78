#pragma once

#include "crypto/OpenSSL.h"

#include <openssl/x509.h>

#include <vector>

using X509_Auto = AutoClose<X509, X509_free>;
using X509_CRL_Auto = AutoClose<X509_CRL, X509_CRL_free>;
using X509_SIG_Auto = AutoClose<X509_SIG, X509_SIG_free>;

inline void vxFreeX509Stack(STACK_OF(X509) * stack)
{
    sk_X509_pop_free(stack, X509_free);
}

/// A stack that owns its certificates.
using X509Stack_Auto = AutoClose<STACK_OF(X509), vxFreeX509Stack>;

/// Another owner of the same certificate.
X509_Auto vxShareX509(X509* certificate);
X509Stack_Auto vxNewX509Stack();
/// Puts another reference to `certificate` on an owning stack.
void vxPushX509(STACK_OF(X509) * stack, X509* certificate);
/// The certificates of a stack, which may be null. They stay the stack's.
std::vector<X509*> vxListX509(const STACK_OF(X509) * stack);

VXBytes vxBytesOf(const ASN1_STRING* string);

/// Whether `issuer` has the name that `certificate` or `crl` gives for its issuer, and the key that signed it.
VXBOOL vxHasIssued(X509* issuer, X509* certificate);
VXBOOL vxHasIssued(X509* issuer, X509_CRL* crl);
