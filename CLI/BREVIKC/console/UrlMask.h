#pragma once

#include <Arcavel/VXString.h>

/// The URL with "****" for its password, which may itself hold an "@".
inline VXString maskUrlPassword(const VXString& url)
{
    const std::wstring_view text = url.view();
    const std::size_t scheme = text.find(L"://");
    const std::size_t colon = text.find(L':', scheme == text.npos ? 0 : scheme + 1);
    const std::size_t at = text.rfind(L'@');
    if (at == text.npos || colon > at)
        return url;
    return VXString(text.substr(0, colon)) + L":****" + VXString(text.substr(at));
}
