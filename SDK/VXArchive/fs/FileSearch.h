#pragma once

#include <Arcavel/VXFileSearch.h>
#include <Arcavel/VXStat.h>

#include <deque>
#include <string>
#include <vector>

/// The file search. VXFileSearch states the contract.
class FileSearch final : public VXFileSearch {
public:
    /// See vxCreateFileSearch.
    static VXFileSearchPtr create(VXArchiveContext* context, VXArchiveRootFolder* archive);

    FileSearch(VXArchiveContext* context, VXArchiveRootFolder* archive);
    ~FileSearch() override;

    VX_NAME_CONVERT getNameConvert() const override { return m_conversion; }
    void setNameConvert(VX_NAME_CONVERT conversion) override { m_conversion = conversion; }
    VX_PATH_STORE getPathStorage() const override { return m_store; }
    void setPathStorage(VX_PATH_STORE store) override { m_store = store; }
    VXCSTR getRelativePath() const override { return m_relativePath.c_str(); }
    void setRelativePath(VXCSTR folder) override;

    VXUINT32 find(VXCSTR pattern, VXUINT32 flags, VXItemFilter* filter, VXItemFilterListener* listener) override;

    VXCSTR getSearchPath() const override { return m_searchPath.c_str(); }
    VXUINT32 getCount() const override { return static_cast<VXUINT32>(m_itemList.size()); }
    void getItem(VXUINT32 index, VXStat& stat) const override;
    void getFileName(VXUINT32 index, VXString& name) const override;
    VXUINT32 getFileAttributes(VXUINT32 index) const override;
    /// What `getFileName` and `getItem` give, handed over: the item keeps only its attributes. For a caller that reads
    /// each item once, so that the found files do not all take memory beside what is made of them.
    void takeItem(VXUINT32 index, VXString& name, VXStat& stat);
    std::span<const UnreadFolder> getUnreadFolders() const override { return m_unreadFolders; }

private:
    class Walk;

    struct SearchItem {
        VXStat stat;
        std::wstring relativePath;
        VXUINT32 attributes;
    };

    std::wstring baseFolder() const;
    std::wstring climb(VXUINT32 levels);

    VXArchiveContext* m_context;
    VXPtr<VXArchiveRootFolder> m_archive;
    VX_NAME_CONVERT m_conversion = VX_NAME_CONVERT_NONE;
    VX_PATH_STORE m_store = VX_PATH_STORE_SPECIFY;
    std::wstring m_relativePath;
    std::wstring m_searchPath;
    std::deque<SearchItem> m_itemList;
    std::vector<UnreadFolder> m_unreadFolders;
};
