#include "BREVIKC/options/RegExReplaceList.h"

#include <algorithm>
#include <optional>
#include <regex.h>

namespace {

constexpr std::size_t kMaxReplacementLength = 1023;
constexpr wchar_t kEscape = L'\\';

/// Takes the text up to the next delimiter that is not escaped off `rest`; nothing when there is no such delimiter.
std::optional<std::wstring> takeField(std::wstring_view& rest, wchar_t delimiter, bool keepEscapes)
{
    std::wstring field;
    for (std::size_t index = 0; index < rest.size(); ++index) {
        if (rest[index] == kEscape && index + 1 < rest.size()) {
            if (keepEscapes)
                field += kEscape;
            ++index;
        } else if (rest[index] == delimiter) {
            rest.remove_prefix(index + 1);
            return field;
        }
        field += rest[index];
    }
    return std::nullopt;
}

/// The length in bytes of the first character of a text in the local code page.
std::size_t firstCharacterLength(const char* text)
{
    return std::max<std::size_t>(vxNarrow(VXString(VXString(text).view().substr(0, 1))).size(), 1);
}

} // namespace

class RegExReplaceList::RegExReplace {
public:
    RegExReplace(const VXString& pattern, const VXString& replacement, bool ignoreCase)
        : m_replacement(vxNarrow(replacement)),
          m_compiled(regcomp(&m_pattern, vxNarrow(pattern).c_str(), REG_EXTENDED | (ignoreCase ? REG_ICASE : 0)) == 0)
    {}
    RegExReplace(const RegExReplace&) = delete;
    RegExReplace& operator=(const RegExReplace&) = delete;
    ~RegExReplace()
    {
        if (m_compiled)
            regfree(&m_pattern);
    }

    bool isValid() const { return m_compiled; }

    /// Replaces every match and returns their number.
    VXUINT32 match(std::string& text) const
    {
        std::string result;
        VXUINT32 count = 0;
        std::size_t position = 0;
        bool behindMatch = false;
        regmatch_t found{};
        while (position < text.size() &&
               regexec(&m_pattern, &text[position], 1, &found, position ? REG_NOTBOL : 0) == 0) {
            result.append(text, position, found.rm_so);
            if (found.rm_eo != 0 || !behindMatch) {
                result += m_replacement;
                ++count;
            }
            position += found.rm_eo;

            behindMatch = found.rm_eo != found.rm_so;
            if (!behindMatch && position < text.size()) {
                // An empty match would be found again for ever.
                const std::string character = text.substr(position, firstCharacterLength(&text[position]));
                result += character;
                position += character.size();
            }
        }
        text = result.append(text, position);
        return count;
    }

private:
    std::string m_replacement;
    regex_t m_pattern{};
    bool m_compiled;
};

bool RegExReplaceList::add(std::wstring_view rule)
{
    if (rule.empty())
        return false;
    const wchar_t delimiter = rule.front();
    rule.remove_prefix(1);

    const auto pattern = takeField(rule, delimiter, true);
    const auto replacement = takeField(rule, delimiter, false);
    if (!pattern || !replacement || replacement->size() > kMaxReplacementLength)
        return false;
    if (rule.find_first_not_of(L'i') != rule.npos)
        return false;
    return add(pattern->c_str(), replacement->c_str(), !rule.empty());
}

bool RegExReplaceList::add(const VXString& pattern, const VXString& replacement, bool ignoreCase)
{
    auto rule = std::make_shared<const RegExReplace>(pattern, replacement, ignoreCase);
    if (!rule->isValid())
        return false;
    m_rules.push_back(std::move(rule));
    return true;
}

VXUINT32 RegExReplaceList::match(VXString& name) const
{
    if (m_rules.empty())
        return 0;

    std::string text = vxNarrow(name);
    VXUINT32 count = 0;
    for (const auto& rule : m_rules)
        count += rule->match(text);
    if (count != 0)
        name = VXString(text);
    return count;
}
