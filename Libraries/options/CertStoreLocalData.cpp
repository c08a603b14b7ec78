#include "options/CertStoreLocalData.h"

#include "options/FieldTable.h"

struct CertStoreLocalData::Layout {
    static constexpr FieldTable kFields{
        Field("name", &CertStoreLocalData::m_name, codec::kUtf8),
        Field("description", &CertStoreLocalData::m_description, codec::kUtf8),
        Field("flags", &CertStoreLocalData::m_flags, codec::kHex, VX_STORE_DATA_ENABLED),
        Field("open_flags", &CertStoreLocalData::m_openFlags, codec::kHex),
        Field("location", &CertStoreLocalData::m_location, codec::kUtf8),
    };
};

void CertStoreLocalData::clear()
{
    Layout::kFields.reset(*this);
}

void CertStoreLocalData::loadXML(const VXXMLElement& element)
{
    clear();
    Layout::kFields.load(*this, element);
}

void CertStoreLocalData::saveXML(VXXMLElement& element) const
{
    Layout::kFields.save(*this, element);
}
