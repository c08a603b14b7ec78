/*
 * Asks the OCSP responders named in a certificate whether it has been revoked. One request is
 * built and sent to each address in turn; a reply must pass the signature and nonce checks before
 * its status and dates are read. The loop ends at the first answer of good or revoked; failing
 * that, the result of the last address stands. The deadline is shared by all addresses, and the
 * caller's set of silent servers carries over from one certificate to the next.
 */
#include "certs/x509/Ocsp.h"

#include "net/HttpClient.h"

#include <Arcavel/VXCertificate.h>
#include <Arcavel/VXDate.h>

#include <Arcavel/VXNetwork.h>

#include <openssl/ocsp.h>

#include <chrono>

namespace {

using CertID_Auto = AutoClose<OCSP_CERTID, OCSP_CERTID_free>;
using Request_Auto = AutoClose<OCSP_REQUEST, OCSP_REQUEST_free>;
using Response_Auto = AutoClose<OCSP_RESPONSE, OCSP_RESPONSE_free>;
using BasicResponse_Auto = AutoClose<OCSP_BASICRESP, OCSP_BASICRESP_free>;

constexpr long kClockSkewSeconds = 5 * 60;
// Turns off OCSP_check_validity's limit on age, which is not needed where the answer itself says
// when it ends.
constexpr long kAnyAge = -1;
/// For an answer that names no next update.
constexpr long kMaxAgeSeconds = 24 * 60 * 60;
constexpr int kWrongNonce = 0;

/// "http://host:port" of a URL: a server that is silent on one path is silent on the others.
std::string serverOf(const std::string& url)
{
    // The slash is searched for after the three characters of "://", or the scheme's own slashes
    // would end the search. A URL without a path, or without "://", is returned whole.
    const std::size_t host = url.find("://");
    return url.substr(0, host == url.npos ? url.npos : url.find('/', host + 3));
}

constexpr OcspAnswer kUnknown{VX_CERT_STATUS_REVOCATION_UNKNOWN};
constexpr OcspAnswer kOffline{VX_CERT_STATUS_REVOCATION_UNKNOWN | VX_CERT_STATUS_REVOCATION_OFFLINE};

Request_Auto makeRequest(const OCSP_CERTID* id)
{
    auto request = vxOwn<Request_Auto>(OCSP_REQUEST_new());
    // The request takes over the ID it is given, so it gets a copy, and the caller's ID remains
    // for finding the status in the reply. The copy is released only once adding it has succeeded:
    // earlier it would leak on failure, later it would be freed twice.
    auto ownId = vxOwn<CertID_Auto>(OCSP_CERTID_dup(id));
    VX_CHECK_OPENSSL(OCSP_request_add0_id(request.get(), ownId.get()), VX_E_OUT_OF_MEMORY);
    static_cast<void>(ownId.release());
    VX_CHECK_OPENSSL(OCSP_request_add1_nonce(request.get(), nullptr, 0), VX_E_CRYPTO_ERROR);
    return request;
}

/// Empty unless the body is a signed answer to `request`. Responders that sign in advance leave the nonce out.
BasicResponse_Auto verifyResponse(VXBytes body, OCSP_REQUEST* request, STACK_OF(X509) * chain, X509_STORE* trusted)
{
    const auto response = vxDecodeDER<Response_Auto>(body, d2i_OCSP_RESPONSE);
    if (!response || OCSP_response_status(response.get()) != OCSP_RESPONSE_STATUS_SUCCESSFUL)
        return nullptr;
    BasicResponse_Auto basic(OCSP_response_get1_basic(response.get()));
    // Only two nonces that differ give 0. An answer without a nonce gives -1 and passes here, so
    // its age is bounded by the dates that readAnswer checks.
    if (!basic || OCSP_check_nonce(request, basic.get()) == kWrongNonce ||
        OCSP_basic_verify(basic.get(), chain, trusted, OCSP_NOEXPLICIT) != 1)
        return nullptr;
    return basic;
}

OcspAnswer readAnswer(OCSP_BASICRESP* response, OCSP_CERTID* id)
{
    int status = V_OCSP_CERTSTATUS_UNKNOWN;
    ASN1_GENERALIZEDTIME* revoked = nullptr;
    ASN1_GENERALIZEDTIME* thisUpdate = nullptr;
    ASN1_GENERALIZEDTIME* nextUpdate = nullptr;
    // With a next update, the answer holds until then, give or take five minutes. Without one, it
    // must have been issued within the last 24 hours.
    if (!OCSP_resp_find_status(response, id, &status, nullptr, &revoked, &thisUpdate, &nextUpdate) ||
        !OCSP_check_validity(thisUpdate, nextUpdate, kClockSkewSeconds, nextUpdate ? kAnyAge : kMaxAgeSeconds))
        return kUnknown;
    if (status == V_OCSP_CERTSTATUS_REVOKED)
        return {VX_CERT_STATUS_REVOKED, VXDate::convertASN1ToVXDate(revoked).getStdTime64()};
    return status == V_OCSP_CERTSTATUS_GOOD ? OcspAnswer{.vouched = true} : kUnknown;
}

} // namespace

OcspAnswer vxAskOcspResponder(VXSession& session, X509* certificate, X509* issuer, STACK_OF(X509) * chain,
                              X509_STORE* trusted, std::set<std::string>& silent)
{
    using Clock = std::chrono::steady_clock;
    const OpenSSLScope scope;
    const AutoClose<STACK_OF(OPENSSL_STRING), X509_email_free> urls(X509_get1_ocsp(certificate));
    const auto id = vxOwn<CertID_Auto>(OCSP_cert_to_id(nullptr, certificate, issuer));
    const Request_Auto request = makeRequest(id.get());
    const VXBuffer body = vxEncodeDER(request.get(), i2d_OCSP_REQUEST);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(vxGetNetworkTimeout());

    OcspAnswer answer;
    // A certificate that names no responder gives a null list, whose count is -1; the loop is
    // skipped and the answer keeps status 0, not vouched.
    for (int i = 0; i < sk_OPENSSL_STRING_num(urls.get()); ++i) {
        const std::string url = sk_OPENSSL_STRING_value(urls.get(), i);
        // Rounded up, so that a remainder of 0.3 seconds becomes a time-out of 1 and not 0. Zero
        // or less is reached only once the deadline has passed.
        const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now()).count();
        if (silent.contains(serverOf(url)) || left <= 0 || vxIsNetworkInterrupted()) {
            answer = kOffline;
            continue;
        }
        const HttpResponse reply = vxHttpRequest(&session, {.url = url,
                                                            .contentType = "application/ocsp-request",
                                                            .body = body,
                                                            .timeout = static_cast<VXUINT32>(left)});
        // Status 0 marks a server that gave no HTTP reply. One that replied with an error is not
        // added, and may be asked again.
        if (reply.status == 0)
            silent.insert(serverOf(url));
        const BasicResponse_Auto response =
            reply.isOK() ? verifyResponse(reply.body, request.get(), chain, trusted) : nullptr;
        answer = response ? readAnswer(response.get(), id.get()) : reply.isOK() ? kUnknown : kOffline;
        if (!(answer.status & VX_CERT_STATUS_REVOCATION_UNKNOWN))
            break;
    }
    return answer;
}
