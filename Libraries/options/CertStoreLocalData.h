#pragma once

#include "options/CertStoreData.h"

class VXXMLElement;

/// The element "local_store".
class CertStoreLocalData final : public VXInterface<CertStoreLocalData, VX_IID_CERT_STORE_LOCAL_DATA_IMPL,
                                                    CertStoreData<VXCertStoreLocalData, VX_STORE_DATA_LOCAL>> {
public:
    CertStoreLocalData() { clear(); }

    void clear();
    void loadXML(const VXXMLElement& element);
    void saveXML(VXXMLElement& element) const;

    VXUINT32 getOpenFlags() const override { return m_openFlags; }
    void setOpenFlags(VXUINT32 flags) override { m_openFlags = flags; }
    VXCSTR getLocation() const override { return m_location; }
    void setLocation(VXCSTR location) override { m_location = location; }

private:
    struct Layout;

    VXUINT32 m_openFlags = 0;
    VXString m_location;
};
