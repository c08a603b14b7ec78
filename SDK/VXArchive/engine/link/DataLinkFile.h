#pragma once

#include "core/PackedText.h"
#include "engine/link/DataLink.h"

#include <memory>
#include <string>
#include <string_view>

/// The folders of the files that one call links to, so that the links to the files of one folder share its path.
class LinkFolders {
public:
    /// `folder` ends with its separator.
    std::shared_ptr<const PackedText> folderOf(std::wstring_view folder);

private:
    std::wstring m_lastPath;
    std::shared_ptr<const PackedText> m_last;
};

/// The data of a file of the file system, which is opened each time they are needed.
class DataLinkFile final : public VXInterface<DataLinkFile, VX_IID_DATA_LINK_FILE, DataLinkEx, PersistentDataLink> {
public:
    /// `flags` are the `VX_ADD_*` bits that the file was added with. With `folders`, the path of the folder is shared
    /// with the other links made through them.
    DataLinkFile(VXCSTR fileName, VXUINT32 flags, LinkFolders* folders = nullptr)
        : VXInterface(VX_DATA_LINK_FILE), m_flags(flags)
    {
        setFileName(fileName, folders);
    }

    /// A copy: an archive may hold a link for each of many files, so the path is kept packed.
    VXString getFileName() const;
    VXString& getName(VXString& name) const override { return name = getFileName(); }
    VX_DATA_LINK_TYPE getType() const override { return VX_DATA_LINK_FILE; }
    VXStreamPtr getStream(VXArchiveContext* context, VXUINT32 flags) override;
    VXUINT32 processLinkEx(VXArchiveContext* context, CreateArchive* writer, VXStat& stat, VXArchiveFolder* folder,
                           VXItemOptions* options, VXUINT32 state, VXArchiveItem** item) override;

protected:
    size_t nameCount() const override { return 1; }
    VXString nameAt(size_t) const override { return getFileName(); }
    void setNameAt(size_t, VXString name) override { setFileName(name, nullptr); }

private:
    void setFileName(VXCSTR fileName, LinkFolders* folders);

    std::shared_ptr<const PackedText> m_folder; ///< Up to its last separator; null for a path without one.
    PackedText m_name;                          ///< The rest.
    VXUINT32 m_flags;
};
