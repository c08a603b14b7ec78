/*
 * Keeps an ordered list of certificate stores, local or LDAP, plus flags, and reads and writes
 * them as XML. One local store is made in the constructor and is put back into the list by reset
 * and by a load that names none. settleDefaultDirectory ties the list to
 * VX_CERT_CONFIG_NO_DEFAULT_DIRECTORY and runs after changes to the directory flags and, for the
 * GUI type, after reset and load.
 */
#include "options/CertConfigData.h"

#include "options/LdapConnectData.h"

#include <Arcavel/VXCertificateLdap.h>

#include <algorithm>

namespace {

constexpr VXCSTR kDefaultDirectoryName = L"VeriSign";
constexpr VXCSTR kDefaultDirectoryDescription = L"VeriSign public LDAP";
constexpr VXCSTR kDefaultDirectoryHost = L"directory.invalid";

constexpr const char* kFlagsAttribute = "flags";
// A string_view makes the comparisons with getName compare text, not pointers. Its data() can pass
// as a C string because the view covers the whole literal.
constexpr std::string_view kLdapElement = "ldap_connect";
constexpr std::string_view kLocalElement = "local_store";

bool isDefaultDirectory(VXCertStoreData* store)
{
    // The host alone identifies the directory, so renaming it does not hide it from
    // settleDefaultDirectory.
    const auto* directory = vx_qi<LdapConnectData>(store);
    return directory && VXString::compare(directory->getServer(), kDefaultDirectoryHost) == 0;
}

} // namespace

VXCertStoreDataPtr createDefaultStoreLDAP()
{
    const auto directory = vxMake<LdapConnectData>();
    directory->setName(kDefaultDirectoryName);
    directory->setDescription(kDefaultDirectoryDescription);
    directory->setServer(kDefaultDirectoryHost);
    directory->setConnectFlags(VX_CONNECT_LDAP);
    directory->setFlags(0);
    return directory;
}

VXBOOL isCustomStore(VXCertStoreData* store, bool includeDefault)
{
    if (!store || store->getType() == VX_STORE_DATA_LOCAL)
        return false;
    // With includeDefault false, an LDAP store is turned down only if both host and name are the
    // default ones; the same host under a new name counts as custom.
    return includeDefault || !isDefaultDirectory(store) ||
           VXString::compare(store->getName(), kDefaultDirectoryName) != 0;
}

VXUINT32 vxGetRemoveFlagStoreLDAP(VXCertStoreData* store)
{
    // removeStore leaves the flags alone, so a caller that removes the default directory needs
    // this flag too, or the next settleDefaultDirectory adds it back.
    return isDefaultDirectory(store) ? VXUINT32{VX_CERT_CONFIG_NO_DEFAULT_DIRECTORY} : 0;
}

CertConfigData::CertConfigData(VX_OPTION_TYPE type) : m_type(type), m_localStore(vxMake<CertStoreLocalData>())
{
    reset();
}

void CertConfigData::reset()
{
    m_flags = 0;
    m_stores = {m_localStore};
    if (m_type == VX_OPTION_TYPE_GUI)
        settleDefaultDirectory();
}

void CertConfigData::setFlags(VXUINT32 flags)
{
    // std::exchange stores the new flags and returns the old ones, so the XOR leaves just the bits
    // that differ. m_flags must be updated first, as settleDefaultDirectory reads it.
    const VXUINT32 changed = std::exchange(m_flags, flags) ^ flags;
    if (changed & (VX_CERT_CONFIG_NO_RETIRED_DIRECTORY | VX_CERT_CONFIG_NO_DEFAULT_DIRECTORY))
        settleDefaultDirectory();
}

/// Makes the list hold the default directory exactly when the flags do not remove it.
void CertConfigData::settleDefaultDirectory()
{
    if (m_flags & VX_CERT_CONFIG_NO_DEFAULT_DIRECTORY)
        std::erase_if(m_stores, isDefaultDirectory);
    else if (std::ranges::none_of(m_stores, isDefaultDirectory))
        m_stores.push_back(createDefaultStoreLDAP());
}

VXCertStoreDataPtr CertConfigData::createStore(VXCSTR name, VXUINT32 type)
{
    VX_RAISE_IF(type != VX_STORE_DATA_LOCAL && type != VX_STORE_DATA_LDAP, VX_E_INVALID_PARAMETER);
    VXCertStoreDataPtr store;
    if (type == VX_STORE_DATA_LOCAL)
        store = vxMake<CertStoreLocalData>();
    else
        store = vxMake<LdapConnectData>();
    store->setName(name);
    return store;
}

void CertConfigData::addStore(VXCertStoreData* store, VXUINT32 index)
{
    VX_RAISE_IF(!store, VX_E_INVALID_PARAMETER);
    // An index past the end appends: with 2 stores, index 10 becomes 2.
    m_stores.emplace(m_stores.begin() + std::min(index, getStoreCount()), store);
}

VXCertStoreDataPtr CertConfigData::findStore(VXCSTR name, VXUINT32 type, VXUINT32* index)
{
    // The type is part of the key, so a local and an LDAP store may share a name. The first match
    // wins.
    const auto match = std::ranges::find_if(m_stores, [&](const VXCertStoreDataPtr& store) {
        return store->getType() == type && VXString::compare(store->getName(), name) == 0;
    });
    if (match == m_stores.end())
        return {};
    // Written only on a match; otherwise the caller's index stays as it was.
    if (index)
        *index = static_cast<VXUINT32>(match - m_stores.begin());
    return *match;
}

VXCertStoreDataPtr CertConfigData::getStore(VXUINT32 index)
{
    VX_RAISE_IF(index >= getStoreCount(), VX_E_INVALID_PARAMETER);
    return m_stores[index];
}

VXBOOL CertConfigData::removeStore(VXCertStoreData* store)
{
    // Compares object identity, so an equal store created separately is not found.
    const auto match = std::ranges::find(m_stores, store, &VXCertStoreDataPtr::get);
    if (match == m_stores.end())
        return false;
    m_stores.erase(match);
    return true;
}

void CertConfigData::loadXML(const VXXMLElement& element, VXUINT32 flags)
{
    m_stores.clear();
    m_flags = element.getAttributeUINT32(kFlagsAttribute, 0);
    for (const VXXMLElementPtr& child : element.getElements()) {
        if (child->getName() == kLdapElement) {
            const auto directory = vxMake<LdapConnectData>();
            directory->loadXML(*child, flags);
            m_stores.emplace_back(directory);
        } else if (child->getName() == kLocalElement) {
            m_localStore->loadXML(*child);
            m_stores.emplace_back(m_localStore);
        }
    }
    // An element without a local store still yields one, at the end of the list.
    if (!element.findElement(kLocalElement.data()))
        m_stores.emplace_back(m_localStore);
    if (m_type == VX_OPTION_TYPE_GUI)
        settleDefaultDirectory();
}

void CertConfigData::saveXML(VXXMLElement& element) const
{
    element.addAttributeUINT32(kFlagsAttribute, m_flags, 16);
    // Existing entries go first, as loadXML makes a store of each LDAP child and leftovers would
    // come back as extra stores.
    element.removeElement(kLdapElement.data());
    element.removeElement(kLocalElement.data());
    for (const VXCertStoreDataPtr& store : m_stores) {
        if (const auto* local = vx_qi<CertStoreLocalData>(store))
            local->saveXML(*element.addElement(kLocalElement.data(), false));
        else if (const auto* directory = vx_qi<LdapConnectData>(store))
            directory->saveXML(*element.addElement(kLdapElement.data(), false));
    }
}

VXUINT32 CertConfigData::load(const void* data, VXUINT32 size, VXUINT32 flags)
{
    VX_RAISE_IF(!data || size == 0, VX_E_INVALID_PARAMETER);
    const VXXMLElementPtr document = vxParseXMLBlob(data, size);
    const VXXMLElementPtr element = document ? document->findElement(kElementName) : nullptr;
    // Without the element the result is 0 and the current stores and flags stay untouched. On
    // success the whole size is returned.
    if (!element)
        return 0;
    loadXML(*element, flags);
    return size;
}

VXUINT32 CertConfigData::save(void* buffer, VXUINT32 size, VXUINT32) const
{
    const VXXMLElementPtr document = vxCreateXMLDocument(nullptr);
    saveXML(*document->addElement(kElementName, false));
    return document->save(buffer, size, true);
}
