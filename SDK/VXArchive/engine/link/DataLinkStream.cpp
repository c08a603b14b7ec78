/*
 * Makes a stream that is already open the data of an entry. The same stream object is returned for
 * each request and given to the writer, and nothing here rewinds it, so a second use goes on from
 * where the first one stopped. The name is the one that the stream's own stat reports.
 */
#include "engine/CreateArchive.h"
#include "engine/link/DataLink.h"

namespace {

/// The data of a stream that the caller already holds, such as standard input.
class DataLinkStream final : public DataLinkEx {
public:
    explicit DataLinkStream(VXStream* stream) : m_stream(stream) {}

    VXString& getName(VXString& name) const override
    {
        VXStat stat(nullptr, VX_STAT_NAME);
        m_stream->getStat(&stat);
        return name = stat.getName();
    }

    VX_DATA_LINK_TYPE getType() const override { return VX_DATA_LINK_STREAM; }
    VXStreamPtr getStream(VXArchiveContext*, VXUINT32) override { return m_stream; }

    VXUINT32 processLinkEx(VXArchiveContext* context, CreateArchive* writer, VXStat& stat, VXArchiveFolder* folder,
                           VXItemOptions* options, VXUINT32 state, VXArchiveItem** item) override
    {
        VX_RAISE_IF(!writer, VX_E_INVALID_PARAMETER);
        return vxGuardLinkWrite(item, [&](VXArchiveItem*& written) {
            // The stream itself is the source, so no file is opened for it here. Bits of `state`
            // outside the mask are dropped before the writer sees them.
            written =
                writer->addItemEx(context, stat, folder, nullptr, m_stream, options, state & VX_ITEM_FLAG_STATE_MASK);
            return VX_S_OK;
        });
    }

private:
    const VXStreamPtr m_stream;
};

} // namespace

VXDataLinkPtr vxCreateDataLinkStream(VXStream* stream)
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER);
    return vxMake<DataLinkStream>(stream);
}
