#pragma once

#include "engine/ArchiveProgress.h"
#include "engine/extract/Destination.h"
#include "engine/extract/ExtractRequest.h"
#include "engine/extract/LinkNodeMap.h"
#include "fs/FileStatus.h"

#include <Arcavel/VXItemOptions.h>

class TargetFile;

/// Turns items into objects of the file system: it names the target, decides whether an existing one makes way, creates
/// it and reports the outcome. The two walks over an archive are built from these steps. It lives for one request.
class ExtractFile {
public:
    /// An item on its way to the file system.
    struct Job {
        VXArchiveItem* item = nullptr;
        VXString target;
        VXStat stat;
        bool climbsOut = false;             ///< By the name that the archive gave it.
        VXArchiveItem* named = nullptr;     ///< The item whose name the target has.
        VXArchiveItem* linkEntry = nullptr; ///< Of a hard link whose data `item` holds.
    };

    explicit ExtractFile(const ExtractRequest& request);

    /// From now on every finished item is also reported as progress towards `total` items.
    void countItems(VXUINT32 total) { m_itemTotal = total; }
    /// Gives the folders their status. It comes last, since filling them changes their dates and may need rights that
    /// they are about to lose.
    void applyFolderStats();

protected:
    ~ExtractFile() = default;

    bool hasFlag(VXUINT32 flags) const { return (m_request.flags & flags) != 0; }
    bool hasOption(VXUINT16 flags) const { return (m_options->getOptionFlags() & flags) != 0; }
    VX_PROGRESS itemKind() const { return hasFlag(VX_EXTRACT_TEST) ? VX_PROGRESS_TEST_FILE : VX_PROGRESS_EXTRACT_FILE; }
    /// What the reader is asked for.
    VXUINT32 streamFlags() const
    {
        return VX_EXTRACT_STREAM_CHECKED | m_request.flags >> VX_EXTRACT_STREAM_FLAGS_SHIFT;
    }

    /// Whether a failure came from damaged data, whose yield before the damage may be all that is left of a file,
    /// and is kept on disk.
    static bool isDataDamage(VXUINT32 status)
    {
        return status >= VX_E_COMPRESS_ERROR && status <= VX_E_COMPRESS_PREMATURE_END;
    }

    /// Names the target of `item`: below `folderPath`, by its path from `baseFolder` or by its own name.
    void nameTarget(Job& job, VXArchiveItem* item, VXCSTR folderPath, VXArchiveFolder* baseFolder) const;
    /// Takes the status from the job's item. `what` adds `VX_ITEM_STAT_*` bits.
    void describe(Job& job, VXUINT16 what) const;
    /// The entry that holds the data of a hard link; null for any other item, and when there is none.
    static VXArchiveItem* hardLinkTargetOf(VXArchiveItem* item);
    /// Makes the job one for a hard link to the file `path`.
    static void linkTo(Job& job, VXCSTR path);

    /// Whether to go ahead: `VX_S_OK`, or the item's result. Both may change the target's name and status.
    VXUINT32 checkTargetFile(Job& job);
    VXUINT32 checkTargetFolder(Job& job);
    /// May change the target's name. When a file is in the way and there is nobody to ask, nothing is opened.
    void openTargetFile(Job& job, TargetFile& target);
    /// TargetFile::commit and TargetFile::keep, after which what was made has the target's name.
    void commitTarget(const Job& job, TargetFile& target, const VXStat* stat);
    /// Tells the listener of permissions that the file system did not keep for `name`.
    void reportModeNotKept(VXArchiveItem* item, VXCSTR name, const std::optional<ModeNotKept>& notKept) const;
    /// Tells the listener of the temporary folder whose failure `failure` is, if it is.
    void reportTempFolderRefused(const Job& job, const TargetFile& target, const VXException& failure) const;
    /// Tells the listener of the file that was there when it had to go before the item's data were whole.
    void reportGivenUp(const Job& job, TargetFile& target) const;
    void keepTarget(const Job& job, TargetFile& target);
    /// Keeps what came of data that ended in the damage `status`, unless the listeners refuse them.
    void keepDamagedTarget(const Job& job, TargetFile& target, VXUINT32 status);
    /// Whether what is at the target was made by this extraction for an entry of the same path.
    bool isEarlierCopy(const Job& job) const;
    bool isEarlierCopy(VXCSTR target, const VXArchiveItem* named) const;
    void createFolder(const Job& job);

    /// Follows the end notification of each item. Returns the listeners' answer.
    VXUINT32 reportItem(const Job& job);
    VXUINT32 reportUnresolvedLink(VXArchiveItem* item) const;

    const ExtractRequest m_request;
    const VXPtr<VXItemOptions> m_options;
    const ArchiveProgress m_progress;
    const VXPtr<LinkNodeMap> m_linkMap;
    Destination m_destination;

private:
    struct FolderStat {
        VXStat stat; ///< Named by the folder's path.
        VXFileIdentity identity;
    };

    void applyMasks(VXStat& stat) const;
    VXUINT32 askFilterListener(Job& job);
    VXUINT32 compareWithExisting(const Job& job, const VXDate& itemDate) const;
    bool alwaysOverwrites() const;
    bool mayWriteIntoSpecial(const Job& job) const;
    void openOrAsk(Job& job, TargetFile& target);
    VXUINT32 createBesideMadeFolder(Job& job, TargetFile& target);
    void noteCreated(const Job& job);
    VXUINT32 removeEarlierFile(const Job& job);
    static VXString pathOf(const VXArchiveItem& item);
    VXUINT32 overwrite(Job& job, TargetFile& target) const;
    void askToReplace(Job& job, TargetFile& target);
    VXUINT32 askListener(const Job& job, const VXStat& existing, VXString& newName);

    /// Only the walk over an archive in the order of its entries meets one path twice: a reader that files the entries
    /// as they come gives each, and one that has loaded them still gives an entry that made way to a later one where
    /// links share its data. Over the tree, each path comes once, and nothing that this extraction made needs to be
    /// remembered.
    const bool m_pathsRepeat;
    VXPtr<VXItemFilterListener> m_listener;
    VXUINT16 m_statFlags = 0;
    std::vector<FolderStat> m_folderStatList;
    std::optional<VXUINT32> m_itemTotal;
    VXUINT32 m_itemsReported = 0;
};
