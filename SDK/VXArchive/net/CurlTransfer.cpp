/*
 * Runs transfers through a libcurl that is loaded on first use and reached through one shared
 * table of functions. A caller sets options, may have the host looked up under a deadline by
 * `lookUpHost`, and then calls `perform`; either one leaves the reason for a failure in the same
 * text buffer. Lists given to libcurl stay owned by the transfer, because libcurl keeps only the
 * pointer to them. `escape` works on text alone and needs no transfer.
 */
#include "net/CurlTransfer.h"

#include "core/SharedLibrary.h"
#include "crypto/OpenSSL.h"
#include "net/HostLookup.h"

#include <Arcavel/VXFileException.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <arpa/inet.h>
#include <sys/socket.h>

namespace {

struct CurlLibrary {
    // Members are initialised before this body runs, so the functions are already imported when
    // `curl_global_init` is called.
    CurlLibrary()
    {
        vxInitOpenSSL();
        VX_RAISE_IF(curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK, VX_E_FILE_CANNOT_CONNECT);
    }

    const SharedLibrary library{"libcurl.so.4", VX_E_FILE_CANNOT_CONNECT};
    VX_IMPORT(library, curl_global_init);
    VX_IMPORT(library, curl_easy_init);
    VX_IMPORT(library, curl_easy_setopt);
    VX_IMPORT(library, curl_easy_perform);
    VX_IMPORT(library, curl_easy_getinfo);
    VX_IMPORT(library, curl_easy_strerror);
    VX_IMPORT(library, curl_easy_cleanup);
    VX_IMPORT(library, curl_slist_append);
    VX_IMPORT(library, curl_slist_free_all);
    VX_IMPORT(library, curl_url);
    VX_IMPORT(library, curl_url_set);
    VX_IMPORT(library, curl_url_get);
    VX_IMPORT(library, curl_url_cleanup);
    VX_IMPORT(library, curl_free);
};

const CurlLibrary& curl()
{
    // Built once, even when several threads arrive together. If the constructor raises, the next
    // call tries again.
    static const CurlLibrary library;
    return library;
}

} // namespace

// The buffer starts zero-filled and so reads as an empty text until something fails. The handle is
// the last member and is therefore cleaned up first, while the buffer and the lists that it points
// to still exist.
CurlTransfer::CurlTransfer()
    : m_setOption(curl().curl_easy_setopt), m_errorText(std::make_unique<char[]>(CURL_ERROR_SIZE)),
      m_addresses(nullptr, curl().curl_slist_free_all), m_handle(curl().curl_easy_init(), curl().curl_easy_cleanup)
{
    VX_RAISE_IF(!m_handle, VX_E_FILE_CANNOT_CONNECT);
    set(CURLOPT_ERRORBUFFER, m_errorText.get());
}

void CurlTransfer::setList(CURLoption option, const std::vector<std::string>& lines)
{
    // Owns the unfinished list, so that it is freed if an append or `set` raises.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> made(nullptr, curl().curl_slist_free_all);
    for (const std::string& line : lines) {
        // Appending to null makes the first node; later calls return that same head, so `made`
        // needs to take it only once. Without lines the option is given null.
        curl_slist* const list = curl().curl_slist_append(made.get(), line.c_str());
        VX_RAISE_IF(!list, VX_E_OUT_OF_MEMORY);
        if (!made)
            made.reset(list);
    }
    set(option, made.get());
    // The option's former list is freed here and not earlier, as the handle pointed to it until
    // the `set` above.
    m_lists.insert_or_assign(option, std::move(made));
}

namespace {

/// A part of a URL, or nothing.
std::optional<std::string> partOf(CURLU* url, CURLUPart part, unsigned int flags = 0)
{
    char* text = nullptr;
    if (curl().curl_url_get(url, part, &text, flags) != CURLUE_OK || !text)
        return std::nullopt;
    // The text belongs to libcurl and has to go back through `curl_free`, hence the copy.
    std::string copy(text);
    curl().curl_free(text);
    return copy;
}

/// Whether libcurl would go through a proxy named by the environment for `scheme`, which looks up the name itself.
bool mayUseProxy(const std::string& scheme)
{
    // For "https" the names tried are "https_proxy", "HTTPS_PROXY", "all_proxy" and "ALL_PROXY". A
    // variable that is set but empty counts as not set.
    std::string upper = scheme;
    std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // libcurl takes HTTP's only in lower case, as CGI programs are given HTTP_PROXY from a request's header.
    const std::string names[] = {scheme + "_proxy", scheme == "http" ? std::string() : upper + "_PROXY", "all_proxy",
                                 "ALL_PROXY"};
    return std::ranges::any_of(names, [](const std::string& name) {
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        return value && *value;
    });
}

bool isNumeric(const std::string& host)
{
    in_addr address{};
    // The URL parser returns an IPv6 host in its brackets, so the first character is enough to
    // tell one.
    return host.starts_with('[') || inet_pton(AF_INET, host.c_str(), &address) == 1;
}

/// The addresses in the form of a look-up of libcurl's own: "host:port:address,address".
std::string resolvedEntry(const std::string& host, const std::string& port, const addrinfo* addresses)
{
    std::string entry = host + ':' + port + ':';
    for (const addrinfo* address = addresses; address; address = address->ai_next) {
        char text[NI_MAXHOST] = {};
        if (getnameinfo(address->ai_addr, address->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        const bool six = address->ai_family == AF_INET6;
        // The entry ends with a colon only before its first address, which thus gets no comma. The
        // brackets also keep an IPv6 text that ends in a colon from looking like that start.
        entry += (entry.ends_with(':') ? "" : ",") + std::string(six ? "[" : "") + text + (six ? "]" : "");
    }
    return entry;
}

} // namespace

// Splits the URL, resolves the host with `vxLookUpHost` and hands the result to libcurl as a
// ready-made answer. True also covers the cases where nothing was looked up, so the caller goes on
// to `perform` either way.
bool CurlTransfer::lookUpHost(const std::string& url, VXUINT32 seconds, const std::function<bool()>& interrupted)
{
    const std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(curl().curl_url(), curl().curl_url_cleanup);
    VX_RAISE_IF(!parsed, VX_E_OUT_OF_MEMORY);
    if (curl().curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return true;
    const std::optional<std::string> scheme = partOf(parsed.get(), CURLUPART_SCHEME);
    const std::optional<std::string> host = partOf(parsed.get(), CURLUPART_HOST);
    // The flag fills in the scheme's own port when the URL names none, such as 443 for "https".
    const std::optional<std::string> port = partOf(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port || isNumeric(*host) || mayUseProxy(*scheme))
        return true;

    const auto deadline =
        seconds ? std::optional(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) : std::nullopt;
    try {
        const VXAddresses addresses = vxLookUpHost(*host, *port, deadline, interrupted);
        const std::string entry = resolvedEntry(*host, *port, addresses.get());
        curl_slist* const list = curl().curl_slist_append(nullptr, entry.c_str());
        VX_RAISE_IF(!list, VX_E_OUT_OF_MEMORY);
        // Ownership is taken before `set`, which may raise.
        m_addresses.reset(list);
        set(CURLOPT_RESOLVE, list);
        return true;
    } catch (const VXException& failure) {
        // Only an interrupt travels on as an exception; other failures become a text and false.
        if (failure.getStatus() == VX_E_ABORT)
            throw;
        // ETIMEDOUT marks a passed deadline: with 30 seconds the text says 30000 milliseconds.
        const auto* file = dynamic_cast<const VXFileException*>(&failure);
        constexpr VXUINT32 kMillisecondsPerSecond = 1000;
        if (file && file->getSystemError() == ETIMEDOUT)
            std::snprintf(m_errorText.get(), CURL_ERROR_SIZE, "Resolving timed out after %u milliseconds",
                          seconds * kMillisecondsPerSecond);
        else
            std::snprintf(m_errorText.get(), CURL_ERROR_SIZE, "Could not resolve host: %s", host->c_str());
        return false;
    }
}

CURLcode CurlTransfer::perform()
{
    const CURLcode result = curl().curl_easy_perform(m_handle.get());
    // libcurl does not fill the buffer for every error, so the general text for the code takes its
    // place.
    if (result != CURLE_OK && m_errorText[0] == 0)
        std::snprintf(m_errorText.get(), CURL_ERROR_SIZE, "%s", curl().curl_easy_strerror(result));
    return result;
}

long CurlTransfer::responseCode() const
{
    // Stays 0 when no reply has come. The parentheses around the function's name below keep the
    // macro of the same name in curl's header from being expanded.
    long code = 0;
    (curl().curl_easy_getinfo)(m_handle.get(), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

bool CurlTransfer::isSecured() const
{
    // The time at which the handshake was finished, counted from the start; it is 0 until then.
    curl_off_t sinceStart = 0;
    (curl().curl_easy_getinfo)(m_handle.get(), CURLINFO_APPCONNECT_TIME_T, &sinceStart);
    return sinceStart > 0;
}

// Works byte by byte, so a UTF-8 character of two bytes becomes two groups. A space is byte 32: 32
// / 16 = 2 and 32 % 16 = 0 give "%20".
std::string CurlTransfer::escape(std::string_view text)
{
    constexpr std::string_view kUnreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    std::string escaped;
    for (const char character : text) {
        // Made unsigned first, as a negative `char` would give a wrong index.
        const auto byte = static_cast<VXBYTE>(character);
        if (kUnreserved.find(character) != kUnreserved.npos)
            escaped += character;
        else
            escaped += {'%', kHexDigits[byte / kHexDigits.size()], kHexDigits[byte % kHexDigits.size()]};
    }
    return escaped;
}
