#include "BREVIKC/options/KeywordSearch.h"

#include "BREVIKC/console/MessageIds.h"

#include <algorithm>
#include <string>

namespace {

/// An option's name and its value count together.
constexpr std::size_t kMaxTextLength = 270;

// Keywords are ASCII, and must be found in a Turkish locale too.
constexpr char toUpper(char character)
{
    return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

constexpr bool canBeginKeyword(char character)
{
    const char upper = toUpper(character);
    return (upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9') || upper == '-' || upper == '+';
}

} // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, {}, toUpper, toUpper);
}

KeywordMatcher::KeywordMatcher(std::string_view text, Mode mode) : m_mode(mode)
{
    if (text.empty() || !canBeginKeyword(text.front()))
        return;
    m_tooLong = text.size() > kMaxTextLength;
    m_word = mode == Mode::optionName ? text.substr(0, text.find('=')) : text;
}

bool KeywordMatcher::offer(std::string_view name)
{
    if (m_exact || m_word.empty() || !equalsIgnoreCase(name.substr(0, m_word.size()), m_word))
        return false;
    m_exact = name.size() == m_word.size();
    m_candidates = m_exact ? 1 : m_candidates + 1;
    return true;
}

VXUINT32 KeywordMatcher::status() const
{
    const bool isOption = m_mode == Mode::optionName;
    if (m_tooLong)
        return ERR_SUB_OPTION_TOO_LONG;
    if (m_candidates == 0)
        return isOption ? ERR_UNKNOWN_OPTION : ERR_UNKNOWN_SUB_OPTION;
    if (m_candidates > 1)
        return isOption ? ERR_AMBIGUOUS_OPTION : ERR_AMBIGUOUS_SUB_OPTION;
    return 0;
}

VXUINT32 vxSearchOption(std::string_view text, KeywordTable table, VXUINT32& value)
{
    KeywordMatcher matcher(text, KeywordMatcher::Mode::subOption);
    VXUINT32 best = 0;
    for (const Keyword& keyword : table) {
        if (matcher.offer(keyword.name))
            best = keyword.value;
        for (const char sign : keyword.signs) {
            if (matcher.offer(sign + std::string(keyword.name)))
                best = sign == '-' ? ~keyword.value : keyword.value;
        }
    }
    if (matcher.status() == 0)
        value = best;
    return matcher.status();
}
