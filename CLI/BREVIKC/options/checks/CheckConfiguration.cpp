#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/FilterLimits.h"
#include "BREVIKC/options/OptionTable.h"
#include "BREVIKC/options/Validation.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ScopeExit.h"

namespace {

/// What a value is stored for.
struct Sides {
    bool adding;
    bool extracting;
};

/// The usage bits of the criteria that one stored filter takes over, and of those that it loses.
struct FilterChange {
    VXUINT32 merge;
    VXUINT32 clear;
};

bool ask(VXCSTR question, OptionId option)
{
    printFormat(question, getOptionName(option));
    return getInput().promptYesNo(nullptr, true);
}

Sides chooseSides(const ZipOptions& options, OptionId option)
{
    if (options.isOptionSpecified(CMD_ADD))
        return {true, false};
    if (options.isOptionSpecified(CMD_EXTRACT))
        return {false, true};
    return {ask(L"Apply specified %1!s! value for compression ", option),
            ask(L"Apply specified %1!s! value for extraction ", option)};
}

void storePaging(ZipOptions& options)
{
    if (!options.isOptionMentioned(OPT_MORE) || !ask(L"Configure %1!s! option", OPT_MORE))
        return;
    bool on = false;
    const VXUINT32 lines = printGetMore(on);
    options.setOptInt32(VX_OPT_MORE, on ? lines : 0);
}

void changeFilter(const ZipOptions& options, VX_OPTION_ID id, FilterChange change)
{
    auto* stored = options.getOptObject<VXItemFilter>(id);
    if (!stored || (change.merge | change.clear) == 0)
        return;
    mergeLimits(*stored, *options.filter, change.merge);
    clearLimits(*stored, change.clear);
}

void storeFilters(ZipOptions& options)
{
    FilterChange adding{options.filter->getUsageMask(), options.filterFlags};
    FilterChange extracting = adding;
    for (const FilterLimit& limit : kFilterLimits) {
        if (!options.isOptionMentioned(limit.option))
            continue;
        const auto bits =
            options.isOptionSpecified(negated(limit.option)) ? &FilterChange::clear : &FilterChange::merge;
        const Sides sides = chooseSides(options, limit.option);
        if (!sides.adding)
            adding.*bits &= ~limit.usage;
        if (!sides.extracting)
            extracting.*bits &= ~limit.usage;
    }
    changeFilter(options, VX_OPT_ADD_SELECT_FILTER, adding);
    changeFilter(options, VX_OPT_EXTRACT_SELECT_FILTER, extracting);
    if (auto* stored = options.getOptObject<VXItemFilter>(VX_OPT_ADD_SELECT_FILTER))
        stored->setIncludeFileTypes(options.fileTypes);
}

struct Setting {
    VX_OPTION_ID id;
    VXUINT32 value;
};

void storePair(ZipOptions& options, OptionId option, Setting forAdding, Setting forExtracting)
{
    if (!options.isOptionMentioned(option))
        return;
    const Sides sides = chooseSides(options, option);
    if (sides.adding)
        options.setOptInt32(forAdding.id, forAdding.value);
    if (sides.extracting)
        options.setOptInt32(forExtracting.id, forExtracting.value);
}

void storeOverwrite(ZipOptions& options)
{
    const bool byDefault = options.isOptionSpecified(negated(OPT_OVERWRITE));
    const bool onlyExtracting = options.isOptionSpecified(CMD_EXTRACT) && !options.isOptionSpecified(CMD_ADD);
    if (!options.archiveEach || onlyExtracting) {
        storePair(options, OPT_OVERWRITE,
                  {VX_OPT_ADD_OVERWRITE, byDefault ? VX_OVERWRITE_ALWAYS : options.overwriteMode},
                  {VX_OPT_EXTRACT_OVERWRITE, options.overwriteMode});
    } else if (options.isOptionMentioned(OPT_OVERWRITE)) {
        options.setOptInt32(VX_OPT_ARCHIVE_EACH_OVERWRITE, byDefault ? VX_OVERWRITE_INCREMENT : options.overwriteMode2);
    }
}

void storeModes(ZipOptions& options)
{
    storePair(options, OPT_ALTSTREAM, {VX_OPT_ADD_ALT_STREAMS, options.altStream},
              {VX_OPT_EXTRACT_ALT_STREAMS, options.altStreamMode});
    storePair(options, OPT_MASK, {VX_OPT_ADD_ATTRIBUTE_MASK, options.attributeMask},
              {VX_OPT_EXTRACT_ATTRIBUTE_MASK, options.permissionMask});
    if (options.isOptionMentioned(OPT_PERMISSION)) {
        options.setOptInt32(VX_OPT_EXTRACT_ATTRIBUTE_MASK, options.permissionMask);
        options.setOptInt32(VX_OPT_EXTRACT_ATTRIBUTE_ADD, options.permissionAdd);
    }
    storeOverwrite(options);
    storePair(options, OPT_PATH, {VX_OPT_PATH_STORAGE, options.pathMode},
              {VX_OPT_EXTRACT_PATHS, options.extractsPaths()});
    const auto eol = static_cast<VXUINT32>(options.eol);
    storePair(options, OPT_TRANSLATE, {VX_OPT_ADD_EOL, eol}, {VX_OPT_EXTRACT_EOL, eol});
}

} // namespace

void checkConfigOptions(ZipOptions& options)
{
    for (const VXString& pattern : std::exchange(options.fileSpecs, {}))
        options.filter->addIncludePattern(pattern.c_str());
    if (options.isOptionSpecified(CMD_DEFAULT))
        return;

    const VXUINT32 displayMask = options.displayMask;
    options.setOptInt32(VX_OPT_DISPLAY_MASK, displayMask);
    // The questions must be seen even when the mask that is being stored hides everything.
    options.setDisplayMask(DISPLAY_OUTPUT, 0);
    const ScopeExit restoreMask([&] { options.displayMask = displayMask; });

    storePaging(options);
    storeFilters(options);
    storeModes(options);
}
