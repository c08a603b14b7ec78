#include "options/ItemFilterData.h"

#include "options/FieldTable.h"
#include "strings/MultiString.h"

namespace {

using Filter = VXItemFilter;

constexpr VXCHAR kPatternDelimiter = L';';

/// Runs one of the two conversions between a multi-string and its delimited form.
std::wstring convertPatterns(VXUINT32 (*convert)(VXSTR, VXCSTR, VXCHAR), VXCSTR patterns)
{
    std::wstring converted(convert(nullptr, patterns, kPatternDelimiter), L'\0');
    convert(converted.data(), patterns, kPatternDelimiter);
    return converted;
}

constexpr auto patternField(const char* name, VXCSTR (Filter::*get)() const, void (Filter::*set)(VXCSTR))
{
    const auto join = [get](const Filter& filter) {
        const VXCSTR patterns = (filter.*get)();
        return patterns ? VXString(convertPatterns(vxMultiStringEncode, patterns).c_str()) : VXString();
    };
    const auto split = [set](Filter& filter, const VXString& text) {
        (filter.*set)(convertPatterns(vxMultiStringDecode, text).c_str());
    };
    return Field(name, Accessors{join, split}, codec::kUtf8);
}

using WordSetter = VXUINT32 (Filter::*)(VXUINT32);

constexpr Field kUsage("usage", Accessors{&Filter::getUsageMask, WordSetter(&Filter::setUsageMask)}, codec::kHex);

constexpr FieldTable kFilterFields{
    Field("name", Accessors{&Filter::getName, &Filter::setName}, codec::kUtf8).skippedWhenEmpty(),
    Field("description", Accessors{&Filter::getDescription, &Filter::setDescription}, codec::kUtf8).skippedWhenEmpty(),
    Field("flags", Accessors{&Filter::getFilterFlags, WordSetter(&Filter::setFilterFlags)}, codec::kHex),
    kUsage,
    patternField("include", &Filter::getIncludePattern, &Filter::setIncludePattern),
    patternField("exclude", &Filter::getExcludePattern, &Filter::setExcludePattern),
    Field("include_filetypes", Accessors{&Filter::getIncludeFileTypes, &Filter::setIncludeFileTypes}, codec::kHex),
    Field("exclude_filetypes", Accessors{&Filter::getExcludeFileTypes, &Filter::setExcludeFileTypes}, codec::kHex),
    Field("min_size", Accessors{&Filter::getMinSize, &Filter::setMinSize}, codec::Number{.blank = 0}),
    Field("max_size", Accessors{&Filter::getMaxSize, &Filter::setMaxSize}, codec::Number{.blank = VXUINT64_MAX}),
};

constexpr Field kType("type", &ItemFilterData::type, codec::kHex);

/// The limits that a filter puts on one of a file's dates.
struct DateLimits {
    VXDate getMin() const { return filter.getMinDate(type); }
    void setMin(const VXDate& date) { filter.setMinDate(date, type); }
    VXDate getMax() const { return filter.getMaxDate(type); }
    void setMax(const VXDate& date) { filter.setMaxDate(date, type); }
    VXINT64 getOlder() const { return filter.getOlderDate(type).getTotalSeconds(); }
    void setOlder(VXINT64 seconds) { filter.setOlderDate(VXDateSpan(seconds), type); }
    VXINT64 getNewer() const { return filter.getNewerDate(type).getTotalSeconds(); }
    void setNewer(VXINT64 seconds) { filter.setNewerDate(VXDateSpan(seconds), type); }

    Filter& filter;
    VX_DATE_TYPE type;
};

constexpr FieldTable kDateFields{
    Field("min", Accessors{&DateLimits::getMin, &DateLimits::setMin}, codec::Date{}),
    Field("max", Accessors{&DateLimits::getMax, &DateLimits::setMax}, codec::Date{}),
    Field("older", Accessors{&DateLimits::getOlder, &DateLimits::setOlder}, codec::kDecimal),
    Field("newer", Accessors{&DateLimits::getNewer, &DateLimits::setNewer}, codec::kDecimal),
};

struct DateElement {
    const char* name;
    VX_DATE_TYPE type;
};

constexpr DateElement kModifyDate{"modify_date", VX_DATE_MODIFY};
constexpr DateElement kDateElements[] = {kModifyDate, {"create_date", VX_DATE_CREATE}, {"access_date", VX_DATE_ACCESS}};

} // namespace

ItemFilterData ItemFilterData::loadXML(VXXMLElement* source)
{
    ItemFilterData record{.filter = vxCreateItemFilter(), .element = source};
    kFilterFields.load(*record.filter, *source);
    for (const DateElement& date : kDateElements) {
        DateLimits limits{*record.filter, date.type};
        if (const VXXMLElementPtr child = source->findElement(date.name))
            kDateFields.load(limits, *child);
    }
    // Every setter has switched its own criterion on; the stored mask has the last word.
    kUsage.load(*record.filter, *source, {});
    kType.load(record, *source, {});
    return record;
}

void ItemFilterData::saveXML(VXXMLElement& target) const
{
    kFilterFields.save(*filter, target);
    kDateFields.save(DateLimits{*filter, kModifyDate.type}, *target.addElement(kModifyDate.name, true));
    kType.save(*this, target);
}
