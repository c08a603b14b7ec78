#pragma once

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXLock.h>

#include <map>

class VXSession;

/// The certificate stores of a session: each is opened on first need and then shared. Thread-safe.
///
/// It has a lock of its own, so a store that is being opened may ask the session for anything but another store.
class StoreCache {
public:
    explicit StoreCache(VXSession& session) : m_session(session) {}

    /// See `VXSession::createStore`.
    VXCertificateStorePtr open(VXUINT32 flags, VXCSTR name);
    /// See `VXSession::getStoreCA`.
    VXPtr<VXObject> getTrustStore();

private:
    VXCertificateStorePtr openSingle(VXUINT32 key);
    VXCertificateStorePtr openCombined(VXUINT32 kind, VXUINT32 sources);

    VXSession& m_session;
    VXAutoCriticalSection m_lock;
    // Two maps, because the public ring alone and the address book of both rings have the same flags.
    std::map<VXUINT32, VXCertificateStorePtr> m_single;
    std::map<VXUINT32, VXCertificateStorePtr> m_combined;
    VXPtr<VXObject> m_trustStore;
};
