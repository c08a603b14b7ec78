#pragma once

#include "options/FieldTable.h"
#include "options/FlagBits.h"

#include <Arcavel/VXItemFilter.h>
#include <Arcavel/VXItemOptions.h>
#include <Arcavel/VXOptionData.h>

// What the creation and the extraction profile have in common.

inline constexpr NAME_CODE kEOLNames[] = {
    {"none", VX_EOL_NONE},
    {"dos", VX_EOL_CRLF},
    {"mac", VX_EOL_CR},
    {"unix", VX_EOL_LF},
    {"os", VX_EOL_HOST},
    {"EBCDIC_NL", VX_EOL_EBCDIC_NL},
    {"EBCDIC_LF", VX_EOL_EBCDIC_LF},
    {"EBCDIC_CRLF", VX_EOL_EBCDIC_CRLF},
    {"EBCDIC_LFCR", VX_EOL_EBCDIC_LFCR},
    {"EBCDIC_CRNL", VX_EOL_EBCDIC_CRNL},
    {"remove", VX_EOL_REMOVE},
};

inline constexpr NAME_CODE kOverwriteNames[] = {
    {"prompt", VX_OVERWRITE_PROMPT},
    {"all", VX_OVERWRITE_ALWAYS},
    {"never", VX_OVERWRITE_NEVER},
    {"increment", VX_OVERWRITE_INCREMENT},
};

namespace codec {

/// A listed filter of one VX_FILTER_TYPE, by its name.
struct FilterName {
    using Value = VXItemFilterPtr;
    using Literal = std::nullptr_t;

    bool decode(const char* text, Value& value, const LoadContext& context) const
    {
        value = *text ? context.options->findFilter(fromUTF8(text), type) : nullptr;
        return value.isValid();
    }
    Text encode(const Value& value) const { return toUTF8(value ? value->getName() : nullptr); }

    VXUINT32 type;
};

} // namespace codec

/// A new filter with the criteria of `filter`; empty for null.
inline VXItemFilterPtr copyFilter(VXItemFilter* filter)
{
    if (!filter)
        return {};
    VXItemFilterPtr copy = vxCreateItemFilter();
    copy->merge(filter, VX_FILTER_USAGE_ALL);
    return copy;
}
