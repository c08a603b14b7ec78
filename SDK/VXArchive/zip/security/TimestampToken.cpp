/*
 * Gets RFC 3161 timestamp tokens from a server and takes them apart. TimestampToken::request sends
 * a digest with a random nonce, and hands the token from the reply to parse, which verifies the
 * signature before it reads the time, imprint, nonce and certificates. Only request compares the
 * token with a digest and a nonce; after parse alone, that is left to the caller, through covers.
 * A token that fails a check raises VX_E_ZIP_TIMESTAMP.
 */
#include "zip/security/TimestampToken.h"

#include "crypto/OpenSSL.h"
#include "net/HttpClient.h"

#include <Arcavel/VXCryptoProvider.h>
#include <Arcavel/VXHash.h>
#include <Arcavel/VXSession.h>

#include <openssl/cms.h>
#include <openssl/ts.h>
#include <openssl/x509v3.h>

#include <algorithm>

namespace {

// For stacks whose certificates carry a reference of their own, as CMS_get1_certs returns them:
// both the stack and the references are released.
void freeCertificates(STACK_OF(X509) * certificates)
{
    sk_X509_pop_free(certificates, X509_free);
}

// For CMS_get0_signers, which lends the certificates: only the stack is freed, since the signed
// data still own its elements.
void freeStack(STACK_OF(X509) * certificates)
{
    sk_X509_free(certificates);
}

using Algorithm = AutoClose<X509_ALGOR, X509_ALGOR_free>;
using Integer = AutoClose<ASN1_INTEGER, ASN1_INTEGER_free>;
using SignedData = AutoClose<CMS_ContentInfo, CMS_ContentInfo_free>;
using TokenInfo = AutoClose<TS_TST_INFO, TS_TST_INFO_free>;
using Imprint = AutoClose<TS_MSG_IMPRINT, TS_MSG_IMPRINT_free>;
using Request = AutoClose<TS_REQ, TS_REQ_free>;
using Response = AutoClose<TS_RESP, TS_RESP_free>;

struct HashName {
    VXUINT16 hashAlg;
    int nid;
};

constexpr HashName kHashes[] = {{VX_HASH_ALG_MD5, NID_md5},       {VX_HASH_ALG_SHA1, NID_sha1},
                                {VX_HASH_ALG_SHA224, NID_sha224}, {VX_HASH_ALG_SHA256, NID_sha256},
                                {VX_HASH_ALG_SHA384, NID_sha384}, {VX_HASH_ALG_SHA512, NID_sha512}};

constexpr VXUINT32 kNonceSize = 8;

Algorithm algorithmOf(VXUINT16 hashAlg)
{
    const auto* name = std::ranges::find(kHashes, hashAlg, &HashName::hashAlg);
    // A hash outside the table cannot be requested or encoded, whereas hashAlgOf answers
    // VX_HASH_ALG_NONE for one found in a token.
    VX_RAISE_IF(name == std::end(kHashes), VX_E_ZIP_SIGNATURE_HASH);
    auto algorithm = vxOwn<Algorithm>(X509_ALGOR_new());
    VX_CHECK_OPENSSL(X509_ALGOR_set0(algorithm.get(), OBJ_nid2obj(name->nid), V_ASN1_NULL, nullptr),
                     VX_E_ZIP_TIMESTAMP);
    return algorithm;
}

VXUINT16 hashAlgOf(const X509_ALGOR& algorithm)
{
    const auto* name = std::ranges::find(kHashes, OBJ_obj2nid(algorithm.algorithm), &HashName::nid);
    return name == std::end(kHashes) ? VXUINT16{VX_HASH_ALG_NONE} : name->hashAlg;
}

// The result points into the string, which must outlive it. A missing string, such as the optional
// nonce, gives empty bytes.
VXBytes bytesOf(const ASN1_STRING* string)
{
    return string ? vxBytes(ASN1_STRING_get0_data(string), ASN1_STRING_length(string)) : VXBytes();
}

VXCertificatePtr certificateOf(VXSession* session, X509* certificate)
{
    // Goes through the DER encoding, so the result does not depend on the lifetime of the OpenSSL
    // object.
    VXCertificatePtr result = vxCreateCertificateOpenSSL(session, vxEncodeDER(certificate, i2d_X509), nullptr);
    VX_RAISE_IF(!result, VX_E_ZIP_TIMESTAMP);
    return result;
}

void readSigners(VXSession* session, CMS_ContentInfo* signedData, TimestampToken& token)
{
    // OpenSSL knows the signers only after a successful CMS_verify, so parse has to call that
    // first.
    const AutoClose<STACK_OF(X509), freeStack> signers(CMS_get0_signers(signedData));
    // Without exactly one signer it would be unclear whose time this is. A null stack counts as -1
    // and raises too.
    VX_RAISE_IF(sk_X509_num(signers.get()) != 1, VX_E_ZIP_TIMESTAMP);
    X509* authority = sk_X509_value(signers.get(), 0);
    VX_CHECK_OPENSSL(X509_check_purpose(authority, X509_PURPOSE_TIMESTAMP_SIGN, 0), VX_E_ZIP_TIMESTAMP);
    token.authority = certificateOf(session, authority);

    const AutoClose<STACK_OF(X509), freeCertificates> all(CMS_get1_certs(signedData));
    token.certificates = vxCreateCertificateStore(session, VX_STORE_MEMORY);
    for (int index = 0; index < sk_X509_num(all.get()); ++index)
        token.certificates->add(certificateOf(session, sk_X509_value(all.get(), index)));
}

VXBuffer encodeRequest(VXUINT16 hashAlg, VXBytes digest, const BIGNUM* nonce)
{
    // A copy, because OpenSSL takes the digest through a pointer to non-const bytes.
    VXBuffer message(digest);
    const auto imprint = vxOwn<Imprint>(TS_MSG_IMPRINT_new());
    const auto request = vxOwn<Request>(TS_REQ_new());
    // The setters copy what they get, so the temporaries may go at once, but the imprint must have
    // its algorithm and digest before it is set in the request. The last call asks for the
    // signer's certificate, which parse needs, as it gives CMS_verify no others.
    const bool isBuilt = TS_MSG_IMPRINT_set_algo(imprint.get(), algorithmOf(hashAlg).get()) &&
                         TS_MSG_IMPRINT_set_msg(imprint.get(), message.data(), message.size()) &&
                         TS_REQ_set_version(request.get(), 1) && TS_REQ_set_msg_imprint(request.get(), imprint.get()) &&
                         TS_REQ_set_nonce(request.get(), vxOwn<Integer>(BN_to_ASN1_INTEGER(nonce, nullptr)).get()) &&
                         TS_REQ_set_cert_req(request.get(), 1);
    VX_CHECK_OPENSSL(isBuilt, VX_E_ZIP_TIMESTAMP);
    return vxEncodeDER(request.get(), i2d_TS_REQ);
}

} // namespace

VXBuffer vxEncodeHashAlgorithm(VXUINT16 hashAlg)
{
    const OpenSSLScope scope;
    return vxEncodeDER(algorithmOf(hashAlg).get(), i2d_X509_ALGOR);
}

TimestampToken TimestampToken::parse(VXSession* session, VXBytes der)
{
    const OpenSSLScope scope;
    const auto signedData = vxDecodeDER<SignedData>(der, d2i_CMS_ContentInfo);
    // Other signed messages have the same outer frame, so the type of the content inside is
    // checked as well.
    VX_RAISE_IF(!signedData || OBJ_obj2nid(CMS_get0_type(signedData.get())) != NID_pkcs7_signed ||
                    OBJ_obj2nid(CMS_get0_eContentType(signedData.get())) != NID_id_smime_ct_TSTInfo,
                VX_E_ZIP_TIMESTAMP);
    // Checks the signature over the embedded content, but builds no certificate chain; the token
    // carries the authority and the certificates for that. CMS_BINARY keeps line ends from being
    // converted.
    VX_CHECK_OPENSSL(
        CMS_verify(signedData.get(), nullptr, nullptr, nullptr, nullptr, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY),
        VX_E_ZIP_TIMESTAMP);
    const auto info = vxDecodeDER<TokenInfo>(bytesOf(*CMS_get0_content(signedData.get())), d2i_TS_TST_INFO);
    VX_RAISE_IF(!info, VX_E_ZIP_TIMESTAMP);

    TimestampToken token;
    token.der = VXBuffer(der);
    token.time = VXDate::convertASN1ToVXDate(TS_TST_INFO_get_time(info.get()));
    VX_RAISE_IF(token.time.isEmpty(), VX_E_ZIP_TIMESTAMP);
    TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info.get());
    token.hashAlg = hashAlgOf(*TS_MSG_IMPRINT_get_algo(imprint));
    token.imprint = VXBuffer(bytesOf(TS_MSG_IMPRINT_get_msg(imprint)));
    token.nonce = VXBuffer(bytesOf(TS_TST_INFO_get_nonce(info.get())));
    readSigners(session, signedData.get(), token);
    return token;
}

TimestampToken TimestampToken::request(VXSession* session, VXCSTR url, VXUINT16 hashAlg, VXBytes digest)
{
    const OpenSSLScope scope;
    VXBuffer random;
    vxGetRandom(session, random, kNonceSize);
    const BIGNUM_Auto nonce = vxNumberFromBytes(random);

    const VXBuffer query = encodeRequest(hashAlg, digest, nonce.get());
    const HttpResponse reply =
        vxHttpRequest(session, {.url = vxNarrow(url), .contentType = "application/timestamp-query", .body = query});
    VX_RAISE_IF(!reply.isOK(), VX_E_ZIP_TIMESTAMP);

    // A response has a token exactly when it was granted; the decoder sees to that.
    const auto response = vxDecodeDER<Response>(reply.body, d2i_TS_RESP);
    VX_RAISE_IF(!response || !TS_RESP_get_token(response.get()), VX_E_ZIP_TIMESTAMP);

    // The token is encoded again, so that it takes the same path and the same checks through parse
    // as one that was stored.
    TimestampToken token = parse(session, vxEncodeDER(TS_RESP_get_token(response.get()), i2d_PKCS7));
    // The nonce ties the token to this request, so an older reply for the same digest raises. It
    // is compared as a number's bytes and not with the random ones, because an ASN.1 integer drops
    // leading zeros: eight random bytes that begin with 00 1F come back as seven.
    VX_RAISE_IF(!token.covers(hashAlg, digest) || token.nonce != vxNumberToBytes(nonce.get()), VX_E_ZIP_TIMESTAMP);
    return token;
}

bool TimestampToken::covers(VXUINT16 algorithm, VXBytes digest) const
{
    // Lengths count as well, so a digest that is only the beginning of the imprint does not match.
    return hashAlg == algorithm && std::ranges::equal(imprint, digest);
}
