#pragma once

#include "engine/link/DataLink.h"

/// The data of an item of an open archive, which the link keeps open.
class DataLinkArchive final : public VXInterface<DataLinkArchive, VX_IID_DATA_LINK_ARCHIVE, VXDataLink2> {
public:
    /// A folder node stands for its entry. An item that is not yet saved is an invalid parameter.
    DataLinkArchive(VXExtractArchive* reader, VXArchiveItem* item);

    VXExtractArchive* getReader() const { return m_reader; }
    /// Null for a virtual folder.
    VXArchiveItem* getItem() const { return m_item; }

    VXString& getName(VXString& name) const override;
    VX_DATA_LINK_TYPE getType() const override { return VX_DATA_LINK_ARCHIVE; }
    VXStreamPtr getStream(VXArchiveContext* context, VXUINT32 flags) override;
    VXUINT32 processLink(VXArchiveContext* context, VXCreateArchive* writer, VXStat& stat, VXArchiveFolder* folder,
                         VXItemOptions* options, VXArchiveItem** item) override;
    void getArchiveName(VXString& name) const override;

private:
    VXExtractArchivePtr m_reader;
    VXPtr<VXArchiveItem> m_item;
};
