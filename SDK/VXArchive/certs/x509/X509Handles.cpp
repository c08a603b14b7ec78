/*
 * Wraps OpenSSL's reference-counted certificates in owning handles and checks who signed what.
 * Sharing and pushing each add a reference, so every owner frees only its own, while listing hands
 * out borrowed pointers.
 */
#include "certs/x509/X509Handles.h"

X509_Auto vxShareX509(X509* certificate)
{
    VX_CHECK_OPENSSL(X509_up_ref(certificate), VX_E_CRYPTO_ERROR);
    return X509_Auto(certificate);
}

X509Stack_Auto vxNewX509Stack()
{
    vxInitOpenSSL();
    return vxOwn<X509Stack_Auto>(sk_X509_new_null());
}

void vxPushX509(STACK_OF(X509) * stack, X509* certificate)
{
    VX_CHECK_OPENSSL(X509_add_cert(stack, certificate, X509_ADD_FLAG_UP_REF), VX_E_OUT_OF_MEMORY);
}

std::vector<X509*> vxListX509(const STACK_OF(X509) * stack)
{
    std::vector<X509*> certificates;
    // A null stack counts as -1 entries, so the loop does not run and the list is empty.
    for (int i = 0; i < sk_X509_num(stack); ++i)
        certificates.push_back(sk_X509_value(stack, i));
    return certificates;
}

VXBytes vxBytesOf(const ASN1_STRING* string)
{
    return string ? vxBytes(ASN1_STRING_get0_data(string), ASN1_STRING_length(string)) : VXBytes();
}

VXBOOL vxHasIssued(X509* issuer, X509* certificate)
{
    const OpenSSLScope scope;
    // Only 1 means a good signature, as a bad one gives 0 and an error a negative number. The
    // names are compared first, which spares most candidates the public-key operation.
    return X509_NAME_cmp(X509_get_subject_name(issuer), X509_get_issuer_name(certificate)) == 0 &&
           X509_get0_pubkey(issuer) && X509_verify(certificate, X509_get0_pubkey(issuer)) == 1;
}

VXBOOL vxHasIssued(X509* issuer, X509_CRL* crl)
{
    const OpenSSLScope scope;
    return X509_NAME_cmp(X509_get_subject_name(issuer), X509_CRL_get_issuer(crl)) == 0 && X509_get0_pubkey(issuer) &&
           X509_CRL_verify(crl, X509_get0_pubkey(issuer)) == 1;
}
