#include "net/CurlTransfer.h"

#include "core/SharedLibrary.h"
#include "crypto/OpenSSL.h"

#include <cstdio>

namespace {

struct CurlLibrary {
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
};

const CurlLibrary& curl()
{
    static const CurlLibrary library;
    return library;
}

} // namespace

CurlTransfer::CurlTransfer()
    : m_setOption(curl().curl_easy_setopt), m_errorText(std::make_unique<char[]>(CURL_ERROR_SIZE)),
      m_headers(nullptr, curl().curl_slist_free_all), m_handle(curl().curl_easy_init(), curl().curl_easy_cleanup)
{
    VX_RAISE_IF(!m_handle, VX_E_FILE_CANNOT_CONNECT);
    set(CURLOPT_ERRORBUFFER, m_errorText.get());
}

void CurlTransfer::setHeaders(const std::vector<std::string>& lines)
{
    decltype(m_headers) headers(nullptr, curl().curl_slist_free_all);
    for (const std::string& line : lines) {
        curl_slist* const list = curl().curl_slist_append(headers.get(), line.c_str());
        VX_RAISE_IF(!list, VX_E_OUT_OF_MEMORY);
        if (!headers)
            headers.reset(list);
    }
    set(CURLOPT_HTTPHEADER, headers.get());
    m_headers = std::move(headers);
}

CURLcode CurlTransfer::perform()
{
    const CURLcode result = curl().curl_easy_perform(m_handle.get());
    if (result != CURLE_OK && m_errorText[0] == 0)
        std::snprintf(m_errorText.get(), CURL_ERROR_SIZE, "%s", curl().curl_easy_strerror(result));
    return result;
}

long CurlTransfer::responseCode() const
{
    long code = 0;
    (curl().curl_easy_getinfo)(m_handle.get(), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

bool CurlTransfer::isSecured() const
{
    curl_off_t sinceStart = 0;
    (curl().curl_easy_getinfo)(m_handle.get(), CURLINFO_APPCONNECT_TIME_T, &sinceStart);
    return sinceStart > 0;
}

std::string CurlTransfer::escape(std::string_view text)
{
    constexpr std::string_view kUnreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    std::string escaped;
    for (const char character : text) {
        const auto byte = static_cast<VXBYTE>(character);
        if (kUnreserved.find(character) != kUnreserved.npos)
            escaped += character;
        else
            escaped += {'%', kHexDigits[byte / kHexDigits.size()], kHexDigits[byte % kHexDigits.size()]};
    }
    return escaped;
}
