#pragma once

#include "engine/link/DataLink.h"

#include <array>

/// The data of an item of an archive file, both known only by name. The archive is opened through the context, which is
/// therefore required, when they are needed.
class DataLinkMoniker final
    : public VXInterface<DataLinkMoniker, VX_IID_DATA_LINK_MONIKER, VXDataLink2, PersistentDataLink> {
public:
    DataLinkMoniker(VXCSTR archiveFile, VXCSTR itemName)
        : VXInterface(VX_DATA_LINK_MONIKER), m_names{archiveFile, itemName}
    {}

    const VXString& getArchiveFile() const { return m_names.front(); }
    /// Empty for the archive's first item.
    const VXString& getItemName() const { return m_names.back(); }

    VXString& getName(VXString& name) const override { return name = getArchiveFile() + L"@" + getItemName(); }
    VX_DATA_LINK_TYPE getType() const override { return VX_DATA_LINK_MONIKER; }
    VXStreamPtr getStream(VXArchiveContext* context, VXUINT32 flags) override;
    /// The item keeps those of its own fields that `stat` does not mark.
    VXUINT32 processLink(VXArchiveContext* context, VXCreateArchive* writer, VXStat& stat, VXArchiveFolder* folder,
                         VXItemOptions* options, VXArchiveItem** item) override;
    void getArchiveName(VXString& name) const override { name = getArchiveFile(); }

protected:
    size_t nameCount() const override { return m_names.size(); }
    VXString nameAt(size_t index) const override { return m_names[index]; }
    void setNameAt(size_t index, VXString name) override { m_names[index] = std::move(name); }

private:
    VXExtractArchiveFilePtr openArchive(VXArchiveContext* context) const;
    VXArchiveItem* findItem(VXExtractArchive* archive) const;

    std::array<VXString, 2> m_names;
};
