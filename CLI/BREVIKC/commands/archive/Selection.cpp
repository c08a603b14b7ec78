#include "BREVIKC/commands/archive/Selection.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/console/Report.h"
#include "engine/ItemRange.h"

namespace {

using Offer = std::function<void(VXArchiveItem&)>;

VXUINT32 offerAndSkip(VXArchiveContext*, VXArchiveItem* item, VX_EXTRACT_PHASE, VXStreamPtr&, VXUINT32, void* offer)
{
    return answerEngine([&] {
        (*static_cast<Offer*>(offer))(*item);
        return VX_S_SKIP;
    });
}

/// The fields of a record that a filter with these criteria reads: all but the comment when it judges dates.
VXUINT16 fieldsJudgedBy(VXUINT32 usage)
{
    constexpr VXUINT32 kTypes = VX_FILTER_USAGE_INCLUDE_TYPES | VX_FILTER_USAGE_EXCLUDE_TYPES;
    constexpr VXUINT32 kSizes = VX_FILTER_USAGE_MIN_SIZE | VX_FILTER_USAGE_MAX_SIZE;
    if (usage & ~(kTypes | kSizes | VX_FILTER_USAGE_PATTERNS))
        return VX_STAT_ALL & ~VX_STAT_COMMENT;
    return VX_STAT_NAME | (usage & kTypes ? VX_STAT_ATTRIBUTES : 0) | (usage & kSizes ? VX_STAT_SIZE : 0);
}

/// A name as the tree files the archive's own: without the "./" that leads it.
VXString asFiled(const VXString& name)
{
    std::wstring_view filed = name.view();
    while (filed.starts_with(L"./")) {
        const std::size_t rest = filed.find_first_not_of(L'/', 1);
        filed = rest == std::wstring_view::npos ? std::wstring_view() : filed.substr(rest);
    }
    return filed.empty() ? name : VXString(filed);
}

} // namespace

VXItemFilter* getSelection(ZipOptions& options)
{
    for (const VXString& name : options.fileSpecs)
        options.filter->addIncludePattern(asFiled(name));
    return options.filter;
}

void reportUnselectedNames(const ZipOptions& options)
{
    if (!options.filter)
        return;
    for (const VXString& name : options.fileSpecs) {
        if (!options.filter->hasMatched(asFiled(name)))
            reportWarning(WARN_CANNOT_OPEN, name);
    }
}

bool isSelected(const VXItemFilter* filter, const VXArchiveItem& item)
{
    // A filter without a criterion passes every record, so none need be made; nor need the fields that it does not
    // read, which for each entry of a long listing would be dear.
    if (!filter || filter->getUsageMask() == 0)
        return true;
    VXStat stat;
    stat.setUsageMask(fieldsJudgedBy(filter->getUsageMask()));
    item.getStat(stat, filter->getUsageMask() & VX_FILTER_USAGE_PATTERNS ? VX_ITEM_STAT_FULL_NAME : 0, nullptr);
    return filter->isMatch(stat);
}

unsigned forEachSelectedItem(ZipFile& zip, const std::function<void(VXArchiveItem&)>& visit)
{
    const VXItemFilter* const filter = getSelection(zip.options());
    unsigned count = 0;
    Offer offer = [&](VXArchiveItem& item) {
        stopIfAborted();
        if (isSelected(filter, item)) {
            visit(item);
            ++count;
        }
    };

    VXDelayArchive& archive = zip.archive();
    if (zip.isStream() || (archive.getArchiveFlags() & VX_ARCHIVE_FLAG_SEQUENTIAL)) {
        archive.extractArchive(zip.context(), offerAndSkip, &offer, VX_EXTRACT_STREAM_CHECKED);
    } else {
        constexpr VXUINT32 kEverything = VX_ITEM_FILES_AND_FOLDERS | VX_ITEM_FLAG_HAS_ALT_STREAMS;
        for (VXArchiveItem* item : ItemRange(&archive, kEverything, true, zip.options().getSort(), 0))
            offer(*item);
    }
    return count;
}
