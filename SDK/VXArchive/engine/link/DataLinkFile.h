#pragma once

#include "engine/link/DataLink.h"

/// The data of a file of the file system, which is opened each time they are needed.
class DataLinkFile final : public VXInterface<DataLinkFile, VX_IID_DATA_LINK_FILE, DataLinkEx, PersistentDataLink> {
public:
    /// `flags` are the `VX_ADD_*` bits that the file was added with.
    DataLinkFile(VXCSTR fileName, VXUINT32 flags) : VXInterface(VX_DATA_LINK_FILE, {fileName}), m_flags(flags) {}

    const VXString& getFileName() const { return m_names.front(); }

    VXString& getName(VXString& name) const override { return name = getFileName(); }
    VX_DATA_LINK_TYPE getType() const override { return VX_DATA_LINK_FILE; }
    VXStreamPtr getStream(VXArchiveContext* context, VXUINT32 flags) override;
    VXUINT32 processLinkEx(VXArchiveContext* context, CreateArchive* writer, VXStat& stat, VXArchiveFolder* folder,
                           VXItemOptions* options, VXUINT32 state, VXArchiveItem** item) override;

private:
    VXUINT32 m_flags;
};
