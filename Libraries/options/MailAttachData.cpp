#include "options/MailAttachData.h"

#include "options/FieldTable.h"

#include <string_view>

namespace {

/// UTF-8 text of which an attribute without value is the empty text, not a missing one.
struct AnyUtf8 : codec::Utf8 {
    bool decode(const char* text, Value& value, const LoadContext&) const
    {
        vxDecodeUTF8(value, text);
        return true;
    }
};

constexpr wchar_t kSeparator = L';';

/// The entries of a list, each behind one separator but the first.
VXString tidied(VXCSTR patterns)
{
    std::wstring joined;
    for (std::wstring_view rest = patterns ? patterns : L""; !rest.empty();) {
        const std::size_t end = std::min(rest.find(kSeparator), rest.size());
        if (end != 0) {
            if (!joined.empty())
                joined += kSeparator;
            joined.append(rest.substr(0, end));
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return VXString(joined.c_str());
}

} // namespace

struct MailAttachData::Layout {
    static constexpr FieldTable kFields{
        Field("flags", &MailAttachData::m_flags, codec::kHex, kResetFlags),
        Field("min_size", &MailAttachData::m_minSize, codec::kDecimal),
        Field("skip", &MailAttachData::m_skip, AnyUtf8{}, kDefaultSkipPattern),
        Field("compress", &MailAttachData::m_compress, AnyUtf8{}),
        Field("skip_domain", &MailAttachData::m_skipDomains, AnyUtf8{}).keptOnReset(),
        Field("compress_domain", &MailAttachData::m_compressDomains, AnyUtf8{}).keptOnReset(),
        Field("name", &MailAttachData::m_name, codec::kUtf8, kDefaultName),
        Field("extension", &MailAttachData::m_extension, codec::kUtf8, kDefaultExtension),
    };
};

VXPtr<MailAttachData> MailAttachData::create()
{
    return vxMake<MailAttachData>();
}

void MailAttachData::reset()
{
    Layout::kFields.reset(*this);
}

void MailAttachData::setFlags(VXUINT32 flags)
{
    m_flags = flags;
    m_dirty = true;
}

void MailAttachData::setMinSize(VXUINT64 size)
{
    m_minSize = size;
    m_dirty = true;
}

VXString* MailAttachData::list(VXUINT32 kind)
{
    switch (kind) {
    case VX_MAIL_SKIP_PATTERNS:
        return &m_skip;
    case VX_MAIL_COMPRESS_PATTERNS:
        return &m_compress;
    case VX_MAIL_SKIP_DOMAINS:
        return &m_skipDomains;
    case VX_MAIL_COMPRESS_DOMAINS:
        return &m_compressDomains;
    default:
        return nullptr;
    }
}

VXCSTR MailAttachData::getFilter(VXUINT32 kind) const
{
    const VXString* found = const_cast<MailAttachData*>(this)->list(kind);
    return found ? found->str() : nullptr;
}

void MailAttachData::setFilter(VXUINT32 kind, VXCSTR patterns)
{
    if (VXString* found = list(kind)) {
        *found = tidied(patterns);
        m_dirty = true;
    }
}

void MailAttachData::setName(VXCSTR name)
{
    m_name = name ? name : L"";
    m_dirty = true;
}

void MailAttachData::setExtension(VXCSTR extension)
{
    m_extension = extension ? extension : L"";
    m_dirty = true;
}

void MailAttachData::loadXML(const VXXMLElement& element)
{
    reset();
    Layout::kFields.load(*this, element);
    m_dirty = false;
}

void MailAttachData::saveXML(VXXMLElement& element)
{
    Layout::kFields.save(*this, element);
    m_dirty = false;
}
