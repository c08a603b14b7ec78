#include "options/StringList.h"

#include <algorithm>

bool StringList::add(VXCSTR item)
{
    if (find(item) != m_items.end())
        return false;
    append(item);
    return true;
}

void StringList::append(VXCSTR item)
{
    VXString copy(item);
    if (m_capacity == Capacity::Single)
        m_items.clear();
    if (m_capacity == Capacity::Unlimited || !copy.isEmpty())
        m_items.push_back(std::move(copy));
}

bool StringList::remove(VXCSTR item)
{
    const auto match = find(item);
    if (match == m_items.end())
        return false;
    m_items.erase(match);
    return true;
}

std::vector<VXString>::const_iterator StringList::find(VXCSTR item) const
{
    const auto compare = m_matching == Matching::Exact ? &VXString::compare : &VXString::compareIgnoreCase;
    return std::ranges::find_if(m_items,
                                [&](const VXString& listed) { return compare(listed.c_str(), item, VX_NPOS) == 0; });
}
