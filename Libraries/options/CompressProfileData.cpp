#include "options/CompressProfileData.h"

#include "options/FieldTable.h"

#include <Arcavel/VXItemFilter.h>
#include <Arcavel/VXOptionData.h>

namespace {

using Profile = VXCompressProfile;

constexpr const char* kRuleElement = "compress_filter";
constexpr const char* kFilterAttribute = "filter_ref";

// Methods that options files can name, but the engine does not have.
constexpr VXUINT32 kMethodBucc = 11;
constexpr VXUINT32 kMethodX3 = 13;

constexpr NAME_CODE kMethodNames[] = {
    {"store", VX_COMPRESS_METHOD_STORE},
    {"implode", VX_COMPRESS_METHOD_IMPLODE},
    {"deflate", VX_COMPRESS_METHOD_DEFLATE},
    {"deflate64", VX_COMPRESS_METHOD_DEFLATE64},
    {"bxl_implode", VX_COMPRESS_METHOD_BXL_IMPLODE},
    {"bucc", kMethodBucc},
    {"bzip2", VX_COMPRESS_METHOD_BZIP2},
    {"x3", kMethodX3},
    {"lzma", VX_COMPRESS_METHOD_LZMA},
    {"ppmd", VX_COMPRESS_METHOD_PPMD},
};

struct StoredMethod {
    VXUINT32 id = VX_COMPRESS_METHOD_DEFLATE;
    VXUINT16 level = 0;
    VXUINT16 options = 0;
};

constexpr FieldTable kMethodFields{
    Field("alg", &StoredMethod::id, codec::Keyword{kMethodNames}),
    Field("level", &StoredMethod::level, codec::kDecimal),
    Field("options", &StoredMethod::options, codec::kHex),
};

constexpr FieldTable kProfileFields{
    Field("name", Accessors{&Profile::getName, &Profile::setName}, codec::kUtf8),
    Field("description", Accessors{&Profile::getDescription, &Profile::setDescription}, codec::kUtf8),
};

VXCompressMethod loadMethod(const VXXMLElement& element)
{
    StoredMethod stored;
    kMethodFields.load(stored, element);
    return VXCompressMethod(static_cast<VX_COMPRESS_METHOD>(stored.id), stored.level, stored.options);
}

void saveMethod(VXXMLElement& element, const VXCompressMethod& method)
{
    const StoredMethod stored{static_cast<VXUINT32>(method.getMethodID()), method.getLevel(), method.getOptions()};
    kMethodFields.save(stored, element);
}

} // namespace

CompressProfileData CompressProfileData::loadXML(VXXMLElement* source, VXCommonOptionData& options)
{
    const VXPtr<Profile> profile = vxCreateCompressProfile();
    kProfileFields.load(*profile, *source);
    profile->setCompressMethod(loadMethod(*source));

    for (const VXXMLElementPtr& child : source->getElements(kRuleElement)) {
        const char* const name = child->getAttributeValue(kFilterAttribute);
        const VXItemFilterPtr filter = name ? options.findFilter(fromUTF8(name), VX_FILTER_TYPE_COMPRESS) : nullptr;
        if (!filter)
            continue;
        const VXPtr<VXCompressFilter> rule = vxCreateCompressFilter(filter);
        rule->setCompressMethod(loadMethod(*child));
        profile->addFilter(rule);
    }
    return {profile, source};
}

void CompressProfileData::saveXML(VXXMLElement& target) const
{
    kProfileFields.save(*profile, target);
    saveMethod(target, profile->getCompressMethod());

    target.removeElement(kRuleElement);
    const auto rules = profile->getFilterIterator();
    while (const VXPtr<VXCompressFilter> rule = rules->next()) {
        const std::string filterName = toUTF8(rule->getItemFilter()->getName());
        if (filterName.empty())
            continue;
        const VXXMLElementPtr child = target.addElement(kRuleElement, false);
        saveMethod(*child, rule->getCompressMethod());
        child->addAttribute(kFilterAttribute, filterName.c_str());
    }
}
