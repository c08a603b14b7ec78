#include "model/ArchiveSortIterator.h"

#include <algorithm>
#include <cwchar>

namespace {

/// An item with everything it is ordered by, read from it once. The fields decide in this order.
struct SortEntry {
    VXArchiveItem* item;
    std::pair<VXUINT32, VXUINT64> number{};
    VXCSTR text = nullptr; ///< Null sorts first.
    VXCSTR name = nullptr;
};

using CompareTexts = int (*)(VXCSTR, VXCSTR);

int compareExactly(VXCSTR a, VXCSTR b)
{
    return VXString::compare(a, b);
}

int compareIgnoringCase(VXCSTR a, VXCSTR b)
{
    return VXString::compareIgnoreCase(a, b);
}

/// How a sort compares texts; null when it is no valid sort.
CompareTexts textOrderOf(VX_ITEM_SORT sort)
{
    if (sort >= VX_ITEM_SORT_SIZE && sort <= VX_ITEM_SORT_POSITION && sort != VX_ITEM_SORT_COMMENT)
        return VXString::compareCollate;

    constexpr VX_ITEM_SORT kTextModifiers = VX_ITEM_SORT_COLLATE | VX_ITEM_SORT_IGNORE_CASE;
    constexpr VX_ITEM_SORT kTextKeys[] = {VX_ITEM_SORT_NAME, VX_ITEM_SORT_NAME | VX_ITEM_SORT_FULL_PATH,
                                          VX_ITEM_SORT_EXTENSION, VX_ITEM_SORT_COMMENT};
    if (std::ranges::count(kTextKeys, sort & ~kTextModifiers) == 0)
        return nullptr;
    switch (sort & kTextModifiers) {
    case 0:
        return compareExactly;
    case VX_ITEM_SORT_IGNORE_CASE:
        return compareIgnoringCase;
    case VX_ITEM_SORT_COLLATE:
        return VXString::compareCollate;
    default:
        return nullptr;
    }
}

/// Maps signed numbers to unsigned ones of the same order.
VXUINT64 rankOf(VXINT64 value)
{
    return static_cast<VXUINT64>(value) ^ static_cast<VXUINT64>(INT64_MIN);
}

VXUINT64 rankOfRatio(float percent)
{
    constexpr double kResolution = 10000;
    // A tiny item with a huge stored size has a ratio beyond any integer.
    constexpr double kLimit = 0x1p62;
    return rankOf(static_cast<VXINT64>(std::clamp(percent * kResolution, -kLimit, kLimit)));
}

VXUINT64 numberOf(const VXArchiveItem& item, VX_ITEM_SORT key)
{
    switch (key) {
    case VX_ITEM_SORT_SIZE:
        return item.getSize();
    case VX_ITEM_SORT_DATE:
        return static_cast<VXUINT64>(item.getDate(VX_DATE_MODIFY).getStdTime64());
    case VX_ITEM_SORT_COMPRESS_SIZE:
        return item.getCompressSize();
    case VX_ITEM_SORT_RATIO:
        return rankOfRatio(item.getCompressRatio());
    case VX_ITEM_SORT_METHOD:
        return rankOf(item.getCompressMethodID());
    case VX_ITEM_SORT_CHECKSUM:
        return item.getCheckSum();
    case VX_ITEM_SORT_POSITION:
        return item.getStreamOffset(VX_ITEM_POSITION_DATA);
    default:
        return 0;
    }
}

SortEntry entryOf(VXArchiveItem* item, VX_ITEM_SORT key)
{
    SortEntry entry{.item = item, .number = {0, numberOf(*item, key)}, .name = vxView(item->getName()).data()};
    if (key == VX_ITEM_SORT_POSITION)
        entry.number.first = item->getStreamSegment(VX_ITEM_POSITION_DATA);
    else if (key == VX_ITEM_SORT_COMMENT)
        entry.text = item->getComment();
    else if (const VXCSTR dot = key == VX_ITEM_SORT_EXTENSION ? std::wcsrchr(entry.name, L'.') : nullptr)
        entry.text = dot + 1;
    return entry;
}

/// Replaces the names by the paths, and returns the texts that they now point into.
std::vector<std::wstring> usePathsAsNames(std::vector<SortEntry>& entries)
{
    std::vector<std::wstring> paths;
    paths.reserve(entries.size());
    VXString path;
    for (SortEntry& entry : entries) {
        entry.item->getFullName(path, nullptr, true);
        std::wstring_view text = path.view();
        if (entry.item->hasFlag(VX_ITEM_FLAG_FOLDER) && text.ends_with(L'/'))
            text.remove_suffix(1);
        entry.name = paths.emplace_back(text).c_str();
    }
    return paths;
}

void sortItems(std::vector<VXArchiveItem*>& items, VX_ITEM_SORT sort)
{
    const CompareTexts compare = textOrderOf(sort);
    if (!compare)
        return;

    const VX_ITEM_SORT key = sort & ~(VX_ITEM_SORT_FULL_PATH | VX_ITEM_SORT_COLLATE | VX_ITEM_SORT_IGNORE_CASE);
    std::vector<SortEntry> entries;
    entries.reserve(items.size());
    for (VXArchiveItem* item : items)
        entries.push_back(entryOf(item, key));
    const auto paths = sort & VX_ITEM_SORT_FULL_PATH ? usePathsAsNames(entries) : std::vector<std::wstring>();

    std::ranges::stable_sort(entries, [compare](const SortEntry& a, const SortEntry& b) {
        if (a.number != b.number)
            return a.number < b.number;
        const int order = a.text != b.text ? compare(a.text, b.text) : 0;
        return (order != 0 ? order : compare(a.name, b.name)) < 0;
    });
    std::ranges::transform(entries, items.begin(), &SortEntry::item);
}

} // namespace

VXPtr<VXIterator> ArchiveSortIterator::create(VXItemCollection* collection, VXUINT32 type, bool recurse,
                                              VX_ITEM_SORT sort, VXUINT32 excludeMask)
{
    VX_RAISE_IF(!collection, VX_E_INVALID_PARAMETER);
    std::vector<VXArchiveItem*> items;
    if (const VXPtr<VXIterator> walk = collection->itemIterator(type, recurse, VX_ITEM_SORT_NONE, excludeMask)) {
        while (VXArchiveItem* item = walk->next())
            items.push_back(item);
    }
    sortItems(items, sort & ~VX_ITEM_SORT_DESCENDING);
    if (sort & VX_ITEM_SORT_DESCENDING)
        std::ranges::reverse(items);
    return vxMake<ArchiveSortIterator>(std::move(items));
}
