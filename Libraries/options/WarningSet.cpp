#include "options/WarningSet.h"

#include <algorithm>

void WarningSet::set(VXUINT32 warning, bool on)
{
    if (warning < m_warnings.size())
        m_warnings[warning] = on;
}

std::string WarningSet::toText() const
{
    std::string text;
    for (VXUINT32 warning = 0; warning < m_warnings.size(); ++warning) {
        if (m_warnings[warning])
            text.append(text.empty() ? "" : ",").append(std::to_string(warning));
    }
    return text;
}

void WarningSet::applyText(std::wstring_view text)
{
    while (!text.empty()) {
        const std::wstring_view item = text.substr(0, text.find(L','));
        text.remove_prefix(std::min(item.size() + 1, text.size()));

        // The number saturates, so that a huge one cannot wrap around to a warning that exists.
        size_t warning = 0;
        for (const VXCHAR character : item) {
            if (character >= L'0' && character <= L'9')
                warning = std::min(warning * 10 + static_cast<size_t>(character - L'0'), m_warnings.size());
        }
        if (warning != 0)
            set(static_cast<VXUINT32>(warning), item.find(L'-') == std::wstring_view::npos);
    }
}
