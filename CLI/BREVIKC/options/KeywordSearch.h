#pragma once

#include <Arcavel/VXTypes.h>

#include <span>
#include <string_view>

/// A word that the user may type, and the number that it stands for.
struct Keyword {
    std::string_view name;
    VXUINT32 value;
    /// Which of "+" and "-" may stand before it. A plus changes nothing; a minus gives the complement of the value.
    std::string_view signs = {};
};

using KeywordTable = std::span<const Keyword>;

/// Finds the one name that a word equals or, failing that, begins. Case does not matter.
class KeywordMatcher {
public:
    enum class Mode {
        optionName, ///< The word ends at "=".
        subOption,
    };

    KeywordMatcher(std::string_view text, Mode mode);

    /// True when `name` is the best so far.
    bool offer(std::string_view name);
    /// 0 when the best name is the answer; otherwise the number of the error: unknown, ambiguous or too long.
    VXUINT32 status() const;

private:
    std::string_view m_word;
    Mode m_mode;
    bool m_tooLong = false;
    bool m_exact = false;
    unsigned m_candidates = 0;
};

/// Looks a sub-option up. Returns the status of a KeywordMatcher; `value` changes only when that is 0.
VXUINT32 vxSearchOption(std::string_view text, KeywordTable table, VXUINT32& value);

/// Whether a keyword's value names the bits to keep, and not the bits to set.
constexpr bool isComplement(VXUINT32 value)
{
    return static_cast<VXINT32>(value) < 0;
}

/// For ASCII letters, in any locale.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
