#pragma once

#include <Arcavel/VXString.h>

#include <memory>
#include <vector>

/// The rules by which names are rewritten: POSIX extended regular expressions, each with a literal replacement.
class RegExReplaceList {
public:
    /// Appends a rule written as "/pattern/replacement/" with any delimiter, and "i" after it to ignore case.
    /// False, and nothing appended, when it is no such rule.
    bool add(std::wstring_view rule);
    bool add(const VXString& pattern, const VXString& replacement, bool ignoreCase);
    void clear() { m_rules.clear(); }

    /// Applies every rule to what the one before it left, and returns the number of replacements.
    VXUINT32 match(VXString& name) const;

private:
    class RegExReplace;

    std::vector<std::shared_ptr<const RegExReplace>> m_rules;
};
