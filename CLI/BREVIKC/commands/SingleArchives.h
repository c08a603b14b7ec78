#pragma once

#include "BREVIKC/commands/Overwrite.h"

#include "fs/ChangeLock.h"
#include "fs/FileStatus.h"

#include <Arcavel/VXFileSystem.h>

#include <map>
#include <set>
#include <span>
#include <vector>

class ZipFile;

/// Gives each of many files a new archive of its own, and sees to it that no archive takes the place of another one
/// of the same run or of the file that it is made from.
class SingleArchives {
public:
    /// Prints the header of the run. `mode` is what to do about other files that are in the way.
    SingleArchives(ZipFile& zip, VX_OVERWRITE mode);

    /// Archives `source` under `name` or, as `chooseOutputName` decides, another, and delivers the archive. Warns when
    /// there is none. Returns whether the file is now in an archive that has been saved.
    bool create(const VXString& source, const VXString& name, const NextName& next = {});

    /// Whether the entry is a file of one of the archives.
    bool isOutput(VXCSTR name) const;
    /// Whether `source`, stored by `create`, is as it was when it was archived, and every file of its archive is still
    /// the one that was written or has been delivered.
    bool isSafeToRemove(const VXString& source) const;
    /// Whether a file of the archive of `source`, stored by `create`, was to be sent and did not arrive.
    bool isUndelivered(const VXString& source) const;
    /// The files have arrived where the options send them; MoveArchive may remove them.
    void setDelivered(std::span<const VXString> files);
    /// The files were to be sent, and have not arrived.
    void setUndelivered(std::span<const VXString> files);
    /// Those of `files` that may go once they have been uploaded: ours, and mailed when there was a mail.
    std::vector<VXString> movableAfterUpload(std::span<const VXString> files) const;

private:
    std::optional<VXString> chooseName(const VXString& source, VXString name, const NextName& next);
    /// `chooseName` while `lock` holds the name that is chosen.
    std::optional<VXString> chooseHeldName(const VXString& source, VXString name, const NextName& next,
                                           std::unique_ptr<ChangeLock>& lock);

    ZipFile& m_zip;
    VX_OVERWRITE m_mode;
    std::set<VXFileIdentity> m_outputs;
    std::set<VXString> m_names; ///< They stay taken when an archive is encoded and moved.
    std::set<VXString> m_delivered;
    std::set<VXString> m_undelivered;

    struct Stored {
        std::optional<FileVersion> source; ///< Before it was read.
        std::vector<std::pair<VXString, std::optional<VXFileIdentity>>> archive;
    };
    std::map<VXString, Stored> m_stored;
};
