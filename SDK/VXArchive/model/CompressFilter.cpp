#include "core/OptionBlob.h"

#include <Arcavel/VXCompressProfile.h>
#include <Arcavel/VXItemFilter.h>

namespace {

constexpr VXUINT16 kBlobVersion = 1;

class CompressFilter final : public VXCompressFilter {
public:
    explicit CompressFilter(VXItemFilter* filter) { setItemFilter(filter); }

    void* getInterface(VXUINT32 id) override
    {
        return id == VX_IID_ITEM_FILTER ? m_filter.get() : VXCompressFilter::getInterface(id);
    }

    const VXCompressMethod& getCompressMethod() const override { return m_method; }
    void setCompressMethod(const VXCompressMethod& method) override { m_method = method; }
    VXItemFilter* getItemFilter() const override { return m_filter; }
    void setItemFilter(VXItemFilter* filter) override
    {
        m_filter = filter ? VXItemFilterPtr(filter) : vxCreateItemFilter();
    }

    VXUINT32 sizeMax(VXUINT32 flags) const override
    {
        return sizeof kBlobVersion + m_method.sizeMax(flags) + m_filter->sizeMax(flags);
    }

    VXUINT32 load(const void* data, VXUINT32 size, VXUINT32 flags) override
    {
        ByteReader reader = vxOpenBlob(data, size);
        m_method = {};
        setItemFilter(nullptr);
        if (reader.u16le() == kBlobVersion) {
            vxReadNestedBlob(reader, m_method, flags);
            vxReadNestedBlob(reader, *m_filter, flags);
        }
        return static_cast<VXUINT32>(reader.position());
    }

    VXUINT32 save(void* data, VXUINT32 size, VXUINT32 flags) const override
    {
        VXBuffer blob;
        ByteWriter writer(blob);
        writer.u16le(kBlobVersion);
        vxWriteNestedBlob(writer, m_method, flags);
        vxWriteNestedBlob(writer, *m_filter, flags);
        return vxDeliverBlob(blob, data, size);
    }

private:
    VXCompressMethod m_method;
    VXItemFilterPtr m_filter;
};

} // namespace

VXPtr<VXCompressFilter> vxCreateCompressFilter(VXItemFilter* filter)
{
    return vxMake<CompressFilter>(filter);
}
