#include "BREVIKC/groups/RecipientGroup.h"

#include "BREVIKC/certs/CertStoreMgr.h"
#include "BREVIKC/options/KeywordSearch.h"

#include <Arcavel/VXXML.h>

namespace {

constexpr char kGroupElement[] = "group";
constexpr char kNameAttribute[] = "name";
constexpr char kDescriptionAttribute[] = "description";
constexpr char kTextAttribute[] = "text";

/// How the file stores one kind of item.
struct ItemFormat {
    const char* element;
    const char* idAttribute;
    VXUINT32 idLength;
};

constexpr ItemFormat kX509Format = {"x509", "public_key_hash", 40};
constexpr ItemFormat kOpenPGPFormat = {"pgp", "key_id", 16};

bool isNamed(const VXXMLElement& element, const char* name)
{
    return element.getName() && equalsIgnoreCase(element.getName(), name);
}

VXString getAttribute(const VXXMLElement& element, const char* name)
{
    return VXString(element.getAttributeValue(name), VX_NPOS, VX_CP_UTF8);
}

void setAttribute(VXXMLElement& element, const char* name, const VXString& value)
{
    element.addAttribute(name, vxNarrow(value, VX_CP_UTF8).c_str());
}

std::optional<RecipientGroup::Item> loadItem(const VXXMLElement& element)
{
    const bool openPGP = isNamed(element, kOpenPGPFormat.element);
    const ItemFormat& format = openPGP ? kOpenPGPFormat : kX509Format;
    RecipientGroup::Item item{getAttribute(element, format.idAttribute), getAttribute(element, kTextAttribute),
                              openPGP};
    if (!isNamed(element, format.element) || item.id.length() != format.idLength || (!openPGP && item.text.isEmpty()))
        return std::nullopt;
    return item;
}

/// All subkeys of an OpenPGP key go by the id of the primary key.
VXString getItemId(const VXCertificate& certificate)
{
    if (certificate.getType() != VX_CERT_TYPE_OPENPGP)
        return certificate.text(VX_CERT_PUBLIC_KEY_HASH);
    const VXString primary = certificate.text(VX_CERT_PRIMARY_KEY_ID);
    const bool known = primary.view().find_first_not_of(L'0') != std::wstring_view::npos;
    return known ? primary : certificate.text(VX_CERT_KEY_ID);
}

} // namespace

std::optional<RecipientGroup::Item> RecipientGroup::Item::of(const VXCertificate& certificate, const VXString& search)
{
    Item item{getItemId(certificate), search, certificate.getType() == VX_CERT_TYPE_OPENPGP};
    if (item.id.isEmpty() || (!item.openPGP && search.isEmpty()))
        return std::nullopt;
    for (const VXUINT32 name : {VX_CERT_EMAIL, VX_CERT_COMMON_NAME}) {
        if (item.text.isEmpty())
            item.text = certificate.text(name);
    }
    return item;
}

VXCertificateList RecipientGroup::resolve(CertStoreMgr& manager, VXUINT32 strict)
{
    const VXUINT32 flags = CertStoreMgr::FIND_ENCRYPTION | (strict ? CertStoreMgr::FIND_STRICT : 0);
    VXCertificateList resolved;
    for (auto& [id, item] : m_items) {
        VXCertificateList found;
        if (item.openPGP)
            manager.findPublicCert(VXString(L"0x") + id, found, flags | CertStoreMgr::FIND_OPENPGP, strict);
        else
            manager.findPublicCert(item.text, found, flags | CertStoreMgr::FIND_X509, strict);
        std::erase_if(found, [&](const VXCertificatePtr& other) { return id.compareToIgnoreCase(getItemId(*other)); });
        item.resolved = !found.empty();
        resolved.insert(resolved.end(), found.begin(), found.end());
    }
    return resolved;
}

std::optional<RecipientGroup> RecipientGroup::loadXML(const VXXMLElement& element)
{
    RecipientGroup group(getAttribute(element, kNameAttribute));
    if (!isNamed(element, kGroupElement) || group.m_name.isEmpty())
        return std::nullopt;
    group.m_description = getAttribute(element, kDescriptionAttribute);
    for (const VXXMLElementPtr& child : element.getElements()) {
        if (const std::optional<Item> item = loadItem(*child))
            group.add(*item);
    }
    return group.isEmpty() ? std::nullopt : std::optional(std::move(group));
}

void RecipientGroup::saveXML(VXXMLElement& parent) const
{
    if (isEmpty())
        return;
    const VXXMLElementPtr element = parent.addElement(kGroupElement, false);
    setAttribute(*element, kNameAttribute, m_name);
    setAttribute(*element, kDescriptionAttribute, m_description);
    for (const auto& [id, item] : m_items) {
        const ItemFormat& format = item.openPGP ? kOpenPGPFormat : kX509Format;
        const VXXMLElementPtr child = element->addElement(format.element, false);
        setAttribute(*child, format.idAttribute, id);
        setAttribute(*child, kTextAttribute, item.text);
    }
}
