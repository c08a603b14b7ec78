#include "core/OptionBlob.h"

#include <Arcavel/VXCompressProfile.h>
#include <Arcavel/VXItemFilter.h>

namespace {

constexpr VXUINT16 kBlobVersion = 1;

class CompressProfile final : public VXCompressProfile {
public:
    VXCSTR getName() const override { return m_name; }
    void setName(VXCSTR name) override { m_name = VXString(name); }
    VXCSTR getDescription() const override { return m_description; }
    void setDescription(VXCSTR description) override { m_description = VXString(description); }
    const VXCompressMethod& getCompressMethod() const override { return m_method; }
    void setCompressMethod(const VXCompressMethod& method) override { m_method = method; }

    const VXCompressMethod& getCompressMethod(const VXStat& stat) const override
    {
        for (const VXPtr<VXCompressFilter>& filter : m_filters) {
            if (filter->getItemFilter()->isMatch(stat))
                return filter->getCompressMethod();
        }
        return m_method;
    }

    void addFilter(VXCompressFilter* filter) override
    {
        VX_RAISE_IF(!filter, VX_E_INVALID_PARAMETER);
        m_filters.emplace_back(filter);
    }

    VXPtr<VXObjectIterator<VXPtr<VXCompressFilter>>> getFilterIterator() const override
    {
        return ObjectIterator<VXPtr<VXCompressFilter>>::create(m_filters);
    }

    void clearFilterList() override { m_filters.clear(); }

    VXUINT32 sizeMax(VXUINT32 flags) const override { return encode(flags).size(); }

    VXUINT32 save(void* data, VXUINT32 size, VXUINT32 flags) const override
    {
        return vxDeliverBlob(encode(flags), data, size);
    }

    VXUINT32 load(const void* data, VXUINT32 size, VXUINT32 flags) override
    {
        ByteReader reader = vxOpenBlob(data, size);
        m_name.empty();
        m_description.empty();
        m_filters.clear();
        if (reader.u16le() == kBlobVersion)
            decodeFields(reader, flags);
        return static_cast<VXUINT32>(reader.position());
    }

private:
    VXBuffer encode(VXUINT32 flags) const
    {
        VX_RAISE_IF(m_filters.size() > VXUINT16_MAX, VX_E_INVALID_PARAMETER);
        VXBuffer blob;
        ByteWriter writer(blob);
        writer.u16le(kBlobVersion);
        vxWriteBlobText(writer, m_name);
        vxWriteBlobText(writer, m_description);
        vxWriteNestedBlob(writer, m_method, flags);
        writer.u16le(static_cast<VXUINT16>(m_filters.size()));
        for (const VXPtr<VXCompressFilter>& filter : m_filters)
            vxWriteNestedBlob(writer, *filter, flags);
        return blob;
    }

    void decodeFields(ByteReader& reader, VXUINT32 flags)
    {
        m_name = vxReadBlobText(reader);
        m_description = vxReadBlobText(reader);
        vxReadNestedBlob(reader, m_method, flags);
        for (VXUINT16 count = reader.u16le(); count > 0; --count) {
            const VXPtr<VXCompressFilter> filter = vxCreateCompressFilter(nullptr);
            vxReadNestedBlob(reader, *filter, flags);
            m_filters.push_back(filter);
        }
    }

    VXString m_name;
    VXString m_description;
    VXCompressMethod m_method;
    std::vector<VXPtr<VXCompressFilter>> m_filters;
};

} // namespace

VXPtr<VXCompressProfile> vxCreateCompressProfile()
{
    return vxMake<CompressProfile>();
}
