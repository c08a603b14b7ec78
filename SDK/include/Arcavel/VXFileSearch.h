#pragma once

#include <Arcavel/VXFileName.h>
#include <Arcavel/VXObject.h>
#include <Arcavel/VXString.h>

#include <span>

class VXArchiveContext;
class VXArchiveRootFolder;
class VXItemFilter;
class VXItemFilterListener;
class VXStat;

/// Flags of VXFileSearch::find.
inline constexpr VXUINT32 VX_SEARCH_RECURSE = 0x01;        ///< else only the folder levels that the pattern names
inline constexpr VXUINT32 VX_SEARCH_CASE_SENSITIVE = 0x02; ///< as every search is anyway
inline constexpr VXUINT32 VX_SEARCH_FOLDERS = 0x04;        ///< the folders that are entered are items too
inline constexpr VXUINT32 VX_SEARCH_WHOLE_FOLDER = 0x08;   ///< an absolute pattern names a folder to search all of
inline constexpr VXUINT32 VX_SEARCH_FOLLOW_LINKS = 0x10;
inline constexpr VXUINT32 VX_SEARCH_RECURSE_ABSOLUTE = 0x80; ///< recurse even for an absolute name without wildcards

/// Finds the files that a pattern names, breadth-first: every folder comes before everything inside it. Within one
/// folder the order is arbitrary. Not thread-safe.
class VXFileSearch : public VXInterface<VXFileSearch, VX_IID_FILE_SEARCH> {
public:
    /// A folder that exists but could not be listed, or not to its end.
    struct UnreadFolder {
        VXString path; ///< absolute, ending in "/"
        VXUINT32 status;
    };

    /// How the items are named. A new search converts nothing and uses VX_PATH_STORE_SPECIFY.
    virtual VX_NAME_CONVERT getNameConvert() const = 0;
    virtual void setNameConvert(VX_NAME_CONVERT conversion) = 0;
    virtual VX_PATH_STORE getPathStorage() const = 0;
    virtual void setPathStorage(VX_PATH_STORE store) = 0;

    /// Where relative patterns start, taken literally; kept absolute and ending in "/". Empty when unset, which
    /// means the current folder.
    virtual VXCSTR getRelativePath() const = 0;
    virtual void setRelativePath(VXCSTR folder) = 0;

    /// Replaces the results and returns their number. Of `filter` everything but the include patterns is used; the
    /// listener may refuse an entry or change its record. Both may be null. A listener's abort raises VX_E_ABORT.
    virtual VXUINT32 find(VXCSTR pattern, VXUINT32 flags, VXItemFilter* filter, VXItemFilterListener* listener) = 0;

    /// The folder where the last walk started, ending in "/".
    virtual VXCSTR getSearchPath() const = 0;
    virtual VXUINT32 getCount() const = 0;
    /// The item's record, which bears the name to store.
    virtual void getItem(VXUINT32 index, VXStat& stat) const = 0;
    /// The item's full path on disk.
    virtual void getFileName(VXUINT32 index, VXString& name) const = 0;
    /// The attribute word as read from disk, whatever the listener did.
    virtual VXUINT32 getFileAttributes(VXUINT32 index) const = 0;
    /// What the last walk had to leave out. The caller should tell the user.
    virtual std::span<const UnreadFolder> getUnreadFolders() const = 0;
};

using VXFileSearchPtr = VXPtr<VXFileSearch>;

/// With a context, which must outlive the search, each folder walked is reported to its progress listeners.
/// `archive` is only handed on to them and to the filter listener. Both may be null.
VXFileSearchPtr vxCreateFileSearch(VXArchiveContext* context, VXArchiveRootFolder* archive = nullptr);
