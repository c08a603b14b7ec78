/*
 * Presents a file of UNIX compress as an archive with a single item. `readItem` builds the item
 * from the status of the archive file alone, and `openData` puts the decoder on the stream.
 */
#include "formats/lzw/CompressLZWExtractArchive.h"

#include "compress/CompressLZWExtractStream.h"
#include "engine/single/SingleFileItem.h"
#include "engine/single/UnsizedItem.h"

namespace {

class CompressLZWArchiveItem final : public UnsizedItem {
public:
    explicit CompressLZWArchiveItem(const VXStat& file)
    {
        m_name = vxDeriveItemName(file.getName(), {L".z"});
        m_flags |= VX_ITEM_FLAG_COMPRESS;
        // The whole file counts as packed data, its short format header included.
        m_compressSize = file.getSize();
        setAttributes(file.getAttributes());
        file.getDate(m_date, VX_DATE_MODIFY);
    }

    VX_COMPRESS_METHOD getCompressMethodID() const override { return VX_COMPRESS_METHOD_LZW; }
    VXCSTR getCompressMethodName(VXString& out, VXUINT32) const override { return out = L"compress"; }
};

} // namespace

ExtractArchivePtr vxCreateLZWReader(VXSession*, VX_ARCHIVE_TYPE)
{
    return vxMake<CompressLZWExtractArchive>();
}

VXUINT32 CompressLZWExtractArchive::readItem(VXArchiveContext*, VXStream* archive, VXPtr<BaseArchiveItem>& item)
{
    item = vxMake<CompressLZWArchiveItem>(vxStatOfArchiveFile(archive));
    // Nothing has been checked at this point, so success says nothing about the data.
    return VX_S_OK;
}

VXStreamPtr CompressLZWExtractArchive::openData(VXStream* archive)
{
    return CompressLZWExtractStream::create(archive);
}
