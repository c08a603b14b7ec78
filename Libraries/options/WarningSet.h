#pragma once

#include <Arcavel/VXString.h>

#include <bitset>

/// A set of warning numbers below 128. Larger numbers are never in it, and adding them does nothing.
class WarningSet {
public:
    bool contains(VXUINT32 warning) const { return warning < m_warnings.size() && m_warnings[warning]; }
    VXUINT32 count() const { return static_cast<VXUINT32>(m_warnings.count()); }
    void set(VXUINT32 warning, bool on);

    /// The numbers in ascending order, as in "12,39".
    std::string toText() const;
    /// Adds the numbers of such a list and removes those with a hyphen. Other characters, and 0, are skipped.
    void applyText(std::wstring_view text);

private:
    std::bitset<128> m_warnings;
};
