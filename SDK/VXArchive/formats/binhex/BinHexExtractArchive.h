#pragma once

#include "engine/single/SingleFileReader.h"
#include "formats/binhex/BinHexDecodeStream.h"

/// Reads a BinHex 4.0 text as an archive of one item, the data fork. The resource fork is not read.
class BinHexExtractArchive final : public SingleFileReader {
public:
    VX_ARCHIVE_TYPE getArchiveType() const override { return VX_ARCHIVE_TYPE_HQX; }
    /// The raw text cannot be verified.
    VXUINT64 extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source, VXStream* target) override;

private:
    VXUINT32 readItem(VXArchiveContext* context, VXStream* archive, VXPtr<BaseArchiveItem>& item) override;
    VXStreamPtr openData(VXStream* archive) override;

    /// The data fork of a sequential archive, between the reading of its header and its extraction.
    VXStreamPtr m_unreadData;
};
