#pragma once

#include <Arcavel/VXString.h>

#include <vector>

/// The items of a list-valued setting, in the order of adding.
class StringList {
public:
    enum class Matching {
        Exact,
        IgnoreCase,
    };
    enum class Capacity {
        Unlimited,
        Single, ///< A new item replaces the one that is held, and an empty one leaves none.
    };

    explicit StringList(Matching matching = Matching::Exact, Capacity capacity = Capacity::Unlimited)
        : m_matching(matching), m_capacity(capacity)
    {}

    const std::vector<VXString>& items() const { return m_items; }

    /// Adds the item unless a matching one is listed. True when it did.
    bool add(VXCSTR item);
    /// Adds the item even if it is listed.
    void append(VXCSTR item);
    /// True when the item was listed.
    bool remove(VXCSTR item);
    void clear() { m_items.clear(); }

private:
    std::vector<VXString>::const_iterator find(VXCSTR item) const;

    std::vector<VXString> m_items;
    Matching m_matching;
    Capacity m_capacity;
};
