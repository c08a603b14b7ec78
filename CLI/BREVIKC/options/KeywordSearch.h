#pragma once

#include <Arcavel/VXTypes.h>

#include <span>
#include <string_view>

/// A word that the user may type, and the number that it stands for.
struct Keyword {
    std::string_view name;
    VXUINT32 value;
};

using KeywordTable = std::span<const Keyword>;

/// Where the word that is looked up ends.
enum class SearchMode {
    optionName, ///< At "=".
    wholeText,
    listElement, ///< At ",".
};

/// Finds the one name that a word equals or, failing that, begins. Case does not matter.
class KeywordMatcher {
public:
    KeywordMatcher(std::string_view text, SearchMode mode);

    /// True when `name` is the best so far.
    bool offer(std::string_view name);
    /// 0 when the best name is the answer; otherwise the number of the error: unknown, ambiguous or too long.
    VXUINT32 status() const;

private:
    std::string_view m_word;
    SearchMode m_mode;
    bool m_tooLong = false;
    bool m_exact = false;
    unsigned m_candidates = 0;
};

template <class Row>
struct KeywordMatch {
    const Row* row; ///< Null unless the status is 0.
    VXUINT32 status;
};

/// Runs a KeywordMatcher over rows that have a `name`.
template <class Row>
KeywordMatch<Row> vxSearchOption(std::string_view text, std::span<const Row> table, SearchMode mode)
{
    KeywordMatcher matcher(text, mode);
    const Row* best = nullptr;
    for (const Row& row : table) {
        if (matcher.offer(row.name))
            best = &row;
    }
    const VXUINT32 status = matcher.status();
    return {status == 0 ? best : nullptr, status};
}

/// The same for a plain table. Returns the status; `value` changes only when that is 0.
VXUINT32 vxSearchOption(std::string_view text, KeywordTable table, SearchMode mode, VXUINT32& value);

/// For ASCII letters, in any locale.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
