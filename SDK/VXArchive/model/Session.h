#pragma once

#include "model/StoreCache.h"

#include <Arcavel/VXListeners.h>
#include <Arcavel/VXSession.h>
#include <Arcavel/VXWeakPtr.h>

#include <array>

class Session final : public VXInterface<Session, VX_IID_SESSION_IMPL, VXSession>, public WeakSource<VXSession> {
public:
    explicit Session(VXCSTR locale) : m_locale(locale) {}

    void* getInterface(VXUINT32 id) override;

    VXCSTR getLocale() const override { return m_locale; }
    VXCSTR getPath(VXUINT32 index) const override;
    void setPath(VXCSTR path, VXUINT32 index) override;
    VXUINT32 getFlags() const override;
    void setFlags(VXUINT32 set, VXUINT32 clear) override;
    VXPtr<VXPasswordListener> getKeyPasswordListener() const override;
    void setKeyPasswordListener(VXPasswordListener* listener) override;

    VXPtr<VXObjectIterator<const VXCompressMethod*>> getCompressMethodIterator(VXUINT32 capabilities) override;
    VXPtr<VXObjectIterator<VXPtr<VXCryptoAlg>>> getCryptoAlgIterator(VXUINT32 classes) override;

    VXPtr<VXCertificateStore> createStore(VXUINT32 flags, VXCSTR name) override { return m_stores.open(flags, name); }
    VXPtr<VXCertificateStore> createMemStore(VXUINT32 flags) override;
    VXPtr<VXObject> getStoreCA() override { return m_stores.getTrustStore(); }
    VXPtr<VXObject> createObject(VXUINT32 id) override;

private:
    const VXString m_locale;

    mutable VXAutoCriticalSection m_lock; ///< Guards the next three; nothing is called while it is held.
    VXUINT32 m_flags = VX_SESSION_DEFAULT | VX_SESSION_OPENPGP;
    std::array<VXString, VX_SESSION_PATH_CA_FILE + 1> m_paths;
    VXPtr<VXPasswordListener> m_keyPasswordListener;

    StoreCache m_stores{*this};
};
