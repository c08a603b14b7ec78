#pragma once

#include "core/PackedText.h"
#include "engine/link/DataLink.h"

/// The data of a file of the file system, which is opened each time they are needed.
class DataLinkFile final : public VXInterface<DataLinkFile, VX_IID_DATA_LINK_FILE, DataLinkEx, PersistentDataLink> {
public:
    /// `flags` are the `VX_ADD_*` bits that the file was added with.
    DataLinkFile(VXCSTR fileName, VXUINT32 flags) : VXInterface(VX_DATA_LINK_FILE), m_fileName(fileName), m_flags(flags)
    {}

    /// A copy: an archive may hold a link for each of many files, so the path is kept packed.
    VXString getFileName() const { return m_fileName.text(); }

    VXString& getName(VXString& name) const override { return name = getFileName(); }
    VX_DATA_LINK_TYPE getType() const override { return VX_DATA_LINK_FILE; }
    VXStreamPtr getStream(VXArchiveContext* context, VXUINT32 flags) override;
    VXUINT32 processLinkEx(VXArchiveContext* context, CreateArchive* writer, VXStat& stat, VXArchiveFolder* folder,
                           VXItemOptions* options, VXUINT32 state, VXArchiveItem** item) override;

protected:
    size_t nameCount() const override { return 1; }
    VXString nameAt(size_t) const override { return getFileName(); }
    void setNameAt(size_t, VXString name) override { m_fileName = PackedText(name); }

private:
    PackedText m_fileName;
    VXUINT32 m_flags;
};
