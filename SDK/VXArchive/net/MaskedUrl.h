#pragma once

#include <Arcavel/VXString.h>

/// The address with stars for the password that it may hold, which may itself contain "@".
inline VXString maskUrlPassword(VXCSTR address)
{
    const std::wstring_view url = vxView(address);
    const std::size_t scheme = url.find(L"://");
    const std::size_t colon = url.find(L':', scheme == url.npos ? 0 : scheme + 1);
    const std::size_t at = url.rfind(L'@');
    if (at == url.npos || colon > at)
        return VXString(url);
    return VXString(url.substr(0, colon)) + L":****" + VXString(url.substr(at));
}
