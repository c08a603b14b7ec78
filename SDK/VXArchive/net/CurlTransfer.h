#pragma once

#include <Arcavel/VXException.h>

#include <curl/curl.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// One transfer through libcurl, which is loaded when the first one is made: most runs need none, and loading it takes
/// longer than all the rest of the start-up. Call-backs must not throw. One thread at a time for each transfer.
class CurlTransfer {
public:
    /// Raises VX_E_FILE_CANNOT_CONNECT when the library cannot be loaded or started.
    CurlTransfer();

    /// `value` must have exactly the type that libcurl documents. Raises when the option is refused, so that a
    /// safeguard is never dropped in silence.
    template <class Value>
    void set(CURLoption option, Value value)
    {
        VX_RAISE_IF(m_setOption(m_handle.get(), option, value) != CURLE_OK, VX_E_INVALID_PARAMETER);
    }
    void set(CURLoption option, const std::string& text) { set(option, text.c_str()); }
    /// Replaces the extra HTTP header lines.
    void setHeaders(const std::vector<std::string>& lines) { setList(CURLOPT_HTTPHEADER, lines); }
    /// Replaces the lines of an option that takes a list, such as the commands that follow an FTP transfer.
    void setList(CURLoption option, const std::vector<std::string>& lines);

    /// Looks up the host of `url` within `seconds` (0: as long as the system takes) and has libcurl connect to what
    /// was found: libcurl's own look-up makes its clean-up wait for the system's time-outs, however long after the
    /// transfer's those end. False, with the reason as the error text, when the name could not be looked up in time.
    /// Raises VX_E_ABORT when `interrupted` says so. A number needs no look-up; a name that a proxy of the environment
    /// is to look up, and a URL that libcurl refuses, are left to `perform`.
    bool lookUpHost(const std::string& url, VXUINT32 seconds, const std::function<bool()>& interrupted);
    CURLcode perform();
    /// Why `perform` failed.
    const char* errorText() const { return m_errorText.get(); }
    /// The code of the server's last reply.
    long responseCode() const;
    /// Whether the secure layer under the protocol (TLS, or SSH with its login) is up. May be asked in call-backs.
    bool isSecured() const;

    /// Percent-encodes all but the unreserved characters of RFC 3986.
    static std::string escape(std::string_view text);

private:
    decltype(&curl_easy_setopt) m_setOption;
    std::unique_ptr<char[]> m_errorText;
    /// Made before the handle, so as to outlive it.
    std::map<CURLoption, std::unique_ptr<curl_slist, void (*)(curl_slist*)>> m_lists;
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> m_addresses;
    std::unique_ptr<CURL, void (*)(CURL*)> m_handle;
};
