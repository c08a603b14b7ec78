#pragma once

#include <Arcavel/VXString.h>

class VXSession;

/// How long a server may take where the user has not said.
inline constexpr VXUINT32 VX_NETWORK_TIMEOUT_SECONDS = 30;

struct HttpRequest {
    std::string url;                   ///< "http" or "https"; it may hold "user:password@".
    const char* contentType = nullptr; ///< Makes it a POST of `body`.
    VXBytes body;
    VXString user; ///< For basic authentication, when not empty.
    VXSimpleSecureString password;
    VXUINT32 timeout = 0; ///< For the whole exchange, in seconds; 0 for `vxGetNetworkTimeout`.
};

struct HttpResponse {
    static constexpr long kOK = 200;
    static constexpr long kUnauthorized = 401;
    static constexpr long kForbidden = 403;
    static constexpr long kNotFound = 404;

    long status = 0; ///< 0 when no whole answer came.
    VXBuffer body;

    VXBOOL isOK() const { return status == kOK; }
};

/// One exchange with a time-stamp authority, an OCSP responder or a key server. TLS peers are verified, against the
/// session's CA file if it has one and otherwise the system's. Redirections are not followed, and an answer of more
/// than 16 MiB counts as none, and so does one cut short by `vxSetNetworkInterrupt`. Thread-safe.
HttpResponse vxHttpRequest(VXSession* session, const HttpRequest& request);

/// "host:port", with brackets around an IPv6 address.
std::string vxHostAndPort(VXCSTR host, VXUINT32 port);
