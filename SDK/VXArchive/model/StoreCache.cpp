#include "model/StoreCache.h"

#include "model/KeyRingFile.h"

#include <Arcavel/VXSession.h>

namespace {

constexpr VXUINT32 kBothSources = VX_STORE_DATABASE | VX_STORE_OPENPGP;

struct NamedKind {
    VXCSTR name;
    VXUINT32 kind;
};

constexpr NamedKind kNamedKinds[] = {
    {L"", VX_STORE_MEMORY}, {L"MY", VX_STORE_MY},     {L"AddressBook", VX_STORE_ADDRESSBOOK},
    {L"CA", VX_STORE_CA},   {L"ROOT", VX_STORE_ROOT},
};

VXUINT32 kindOf(VXUINT32 flags, VXCSTR name)
{
    const VXUINT32 kind = flags & VX_STORE_KIND_MASK;
    for (const NamedKind& known : kNamedKinds) {
        if (kind != 0 ? kind == known.kind : VXString::compareIgnoreCase(name ? name : L"", known.name) == 0)
            return known.kind;
    }
    vxRaise(VX_E_INVALID_PARAMETER, "unknown kind of store");
}

/// The keys of the single stores that make up a store. The address book includes the user's own certificates.
std::vector<VXUINT32> membersOf(VXUINT32 kind, VXUINT32 sources)
{
    std::vector<VXUINT32> members;
    for (const VXUINT32 source : {VX_STORE_DATABASE, VX_STORE_OPENPGP}) {
        if (!(sources & source))
            continue;
        const VXUINT32 ring = source & VX_STORE_OPENPGP;
        if (kind == VX_STORE_ADDRESSBOOK)
            members.push_back(VX_STORE_MY | ring);
        members.push_back(kind | ring);
    }
    return members;
}

} // namespace

VXCertificateStorePtr StoreCache::open(VXUINT32 flags, VXCSTR name)
{
    const VXUINT32 kind = kindOf(flags, name);
    if (kind == VX_STORE_MEMORY)
        return vxCreateStoreCollection(&m_session);

    VXUINT32 sources = flags & (m_session.getFlags() & VX_SESSION_OPENPGP ? kBothSources : VX_STORE_DATABASE);
    if (kind == VX_STORE_CA || kind == VX_STORE_ROOT) {
        VX_RAISE_IF(sources == VX_STORE_OPENPGP, VX_E_INVALID_PARAMETER, "authorities have no key ring");
        sources &= ~VX_STORE_OPENPGP;
    }

    VXCriticalSection guard(m_lock);
    if (membersOf(kind, sources).size() > 1)
        return openCombined(kind, sources);
    return openSingle(kind | (sources & VX_STORE_OPENPGP));
}

VXCertificateStorePtr StoreCache::openSingle(VXUINT32 key)
{
    VXCertificateStorePtr& store = m_single[key];
    if (store)
        return store;
    if (!(key & VX_STORE_OPENPGP))
        store = vxCreateDatabaseStore(&m_session, key);
    else if (const VXStreamPtr ring = vxOpenKeyRingFile(m_session, key & VX_STORE_KIND_MASK))
        store = vxCreateKeyRingStore(&m_session, ring);
    return store;
}

VXCertificateStorePtr StoreCache::openCombined(VXUINT32 kind, VXUINT32 sources)
{
    VXCertificateStorePtr& cached = m_combined[kind | sources];
    if (cached)
        return cached;

    const VXCertificateStorePtr collection = vxCreateStoreCollection(&m_session);
    for (const VXUINT32 member : membersOf(kind, sources)) {
        try {
            collection->append(openSingle(member));
        } catch (const VXException&) {
            // A damaged key ring must not make the other certificates unusable.
        }
    }
    return cached = collection;
}

VXPtr<VXObject> StoreCache::getTrustStore()
{
    VXCriticalSection guard(m_lock);
    if (!m_trustStore)
        m_trustStore = vxCreateTrustStore(openSingle(VX_STORE_ROOT), openSingle(VX_STORE_CA));
    return m_trustStore;
}
