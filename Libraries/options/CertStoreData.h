#pragma once

#include <Arcavel/VXCertConfigData.h>

/// What the records of all kinds of certificate store hold. `Interface` derives from VXCertStoreData.
template <class Interface, VX_CERT_STORE_DATA_TYPE Type>
class CertStoreData : public Interface {
public:
    VXCSTR getName() const override { return m_name; }
    void setName(VXCSTR name) override { m_name = name; }
    VXCSTR getDescription() const override { return m_description; }
    void setDescription(VXCSTR description) override { m_description = description; }
    VXUINT32 getFlags() const override { return m_flags; }
    void setFlags(VXUINT32 flags) override { m_flags = flags; }
    VXUINT32 getType() const override { return Type; }

protected:
    VXString m_name;
    VXString m_description;
    VXUINT32 m_flags = 0;
};
