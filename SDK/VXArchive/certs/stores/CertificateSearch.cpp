/*
 * Searches for certificates across the session's own stores and those a caller has added. Each
 * search turns its mask into a list of stores, the session's first and the added ones after them
 * in the order they came. Lookups by ID or key hash stop at the first hit, so this order decides
 * which certificate wins. The search by name goes through all the stores and merges equal
 * certificates.
 */
#include "certs/stores/CertificateSet.h"

#include <Arcavel/VXCertificateSearch.h>
#include <Arcavel/VXSession.h>
#include <Arcavel/VXWeakPtr.h>

namespace {

struct SessionStore {
    VXUINT32 searchBit;
    VXUINT32 flags;
};

constexpr SessionStore kSessionStores[] = {
    {VX_SEARCH_MY, VX_STORE_ALL_MY},
    {VX_SEARCH_ADDRESSBOOK, VX_STORE_ALL_ADDRESSBOOK},
    {VX_SEARCH_ROOT, VX_STORE_ALL_ROOT},
};

class CertificateSearch final : public VXCertificateSearch {
public:
    explicit CertificateSearch(VXSession* session) : m_session(session) {}

    void addStore(VXCertificateStore* store) override
    {
        if (store)
            m_added.emplace_back(store);
    }

    void clearStoreList() override { m_added.clear(); }

    VXCertificatePtr findByID(VXBytes issuer, VXBytes serial, VXUINT32 mask) const override
    {
        VX_RAISE_IF(issuer.empty() || serial.empty(), VX_E_INVALID_PARAMETER);
        return findFirst(mask, [&](const VXCertificateStore& store) { return store.findByID(issuer, serial); });
    }

    VXCertificatePtr findByPublicKeyHash(VXBytes hash, VXUINT32 hashAlg, VXUINT32 mask) const override
    {
        VX_RAISE_IF(hash.empty(), VX_E_INVALID_PARAMETER);
        return findFirst(mask,
                         [&](const VXCertificateStore& store) { return store.findByPublicKeyHash(hash, hashAlg); });
    }

    VXCertificateList findByName(VXCSTR name, VXUINT32 mask) const override
    {
        VX_RAISE_IF(VXString::length(name) == 0, VX_E_INVALID_PARAMETER);
        // One certificate may sit in several stores. The set keeps it once, and prefers a copy
        // that has the private key.
        CertificateSet found;
        for (const VXCertificateStorePtr& store : storesOf(mask)) {
            for (const VXCertificatePtr& certificate : store->getCertificates()) {
                if (certificate->hasName(name))
                    found.insert(certificate);
            }
        }
        return found.list();
    }

private:
    std::vector<VXCertificateStorePtr> storesOf(VXUINT32 mask) const
    {
        std::vector<VXCertificateStorePtr> stores;
        // Taken once, so that the session stays alive while its stores are created. When it is
        // already gone, only the added stores are searched.
        const VXPtr<VXSession> session = m_session.get();
        for (const SessionStore& each : kSessionStores) {
            if (session && (mask & each.searchBit))
                stores.push_back(session->createStore(each.flags, nullptr));
        }
        // Added stores take part unless the mask shuts them out, so a mask of 0 searches them
        // alone.
        if (!(mask & VX_SEARCH_NO_ADDED_STORES))
            stores.insert(stores.end(), m_added.begin(), m_added.end());
        return stores;
    }

    template <class LookUp>
    VXCertificatePtr findFirst(VXUINT32 mask, LookUp lookUp) const
    {
        for (const VXCertificateStorePtr& store : storesOf(mask)) {
            if (VXCertificatePtr found = lookUp(*store))
                return found;
        }
        return nullptr;
    }

    // Held weakly: a search object that outlives the session does not keep it alive.
    const VXWeakPtr<VXSession> m_session;
    std::vector<VXCertificateStorePtr> m_added;
};

} // namespace

VXCertificateSearchPtr vxCreateCertificateSearch(VXSession* session, VXUINT32 flags)
{
    VX_RAISE_IF(!session || flags != 0, VX_E_INVALID_PARAMETER);
    return vxMake<CertificateSearch>(session);
}
