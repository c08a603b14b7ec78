#pragma once

#include "options/CertStoreLocalData.h"

#include <Arcavel/VXOptionData.h>
#include <Arcavel/VXPersistMemory.h>
#include <Arcavel/VXXML.h>

/// The element "cert_config".
class CertConfigData final
    : public VXInterface<CertConfigData, VX_IID_CERT_CONFIG_DATA_IMPL, VXCertConfigData, VXPersistentObject> {
public:
    using Identified = CertConfigData;
    static constexpr VXUINT32 kInterfaceId = VX_IID_CERT_CONFIG_DATA_IMPL;
    static constexpr const char* kElementName = "cert_config";

    explicit CertConfigData(VX_OPTION_TYPE type);

    void loadXML(const VXXMLElement& element, VXUINT32 flags);
    /// Records that `createStore` did not make are left out.
    void saveXML(VXXMLElement& element) const;

    VXUINT32 getFlags() const override { return m_flags; }
    void setFlags(VXUINT32 flags) override;
    VXCertStoreDataPtr createStore(VXCSTR name, VXUINT32 type) override;
    void addStore(VXCertStoreData* store, VXUINT32 index) override;
    VXCertStoreDataPtr findStore(VXCSTR name, VXUINT32 type, VXUINT32* index) override;
    VXUINT32 getStoreCount() const override { return static_cast<VXUINT32>(m_stores.size()); }
    VXCertStoreDataPtr getStore(VXUINT32 index) override;
    VXBOOL removeStore(VXCertStoreData* store) override;
    void clearStoreList() override { m_stores.clear(); }
    void reset() override;

    VXUINT32 sizeMax(VXUINT32 flags) const override { return save(nullptr, 0, flags); }
    /// Returns 0 when the text holds no configuration.
    VXUINT32 load(const void* data, VXUINT32 size, VXUINT32 flags) override;
    /// Returns the size of the whole text, even when it had to be cut.
    VXUINT32 save(void* buffer, VXUINT32 size, VXUINT32 flags) const override;

private:
    void settleDefaultDirectory();

    const VX_OPTION_TYPE m_type;
    const VXPtr<CertStoreLocalData> m_localStore; ///< Keeps its values while it is not listed.
    VXUINT32 m_flags = 0;
    std::vector<VXCertStoreDataPtr> m_stores;
};
