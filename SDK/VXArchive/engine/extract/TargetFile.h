#pragma once

#include "fs/FileStatus.h"
#include "fs/NamelessFile.h"

#include <Arcavel/VXStream.h>

#include <optional>
#include <utility>

#include <string>
#include <sys/types.h>

class Destination;
class FileStream;
class HeldStream;

/// What one item is extracted to: a file that takes its data, a link or special file that needs none, or a device that
/// was there and is only written into. Unless it is committed or kept, what was created is deleted again. A file that
/// takes the place of one that is there is a new file, written beside it, that takes its name only once it is whole,
/// so that an item that fails or is refused leaves what was there as it was, and whoever holds the old file open, or
/// runs it, keeps its data.
///
/// The data of a small file are held in memory until the item is complete and has passed, then written into a new
/// file at once, which costs the file system far less than a file that is written while the item is read. Where they
/// grow past what is held, they go beside it, or to the copy, as a larger file's do.
///
/// Where the disk has no room for the new file beside the old, the old one is given up first (`gaveUpOld`) only if the
/// new one fits in its place; otherwise nothing is touched and the disk is full.
///
/// A file that this user may write but whose name no other file may take (in a folder that the user may not write, or
/// another's file in a sticky folder) is written into, with only a committed or kept item's data: a small item's from
/// memory, a larger one's from a copy in the temporary folder, where there is room for it there and then in the file.
///
/// The operations that open it return an error code, and raise what the destination refuses. None of them follows a
/// symbolic link that stands under the name itself.
class TargetFile {
public:
    explicit TargetFile(Destination& destination) : m_destination(destination) {}
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;
    ~TargetFile();

    /// Creates what `stat` describes, with any missing folders; `VX_E_FILE_EXISTS` when the name is taken.
    VXUINT32 create(VXCSTR name, const VXStat& stat);
    /// Takes the place of what is there; `VX_E_FILE_ACCESS_DENIED` for a file that this user may not write. Another
    /// name of the file keeps the old data. A file of one name is written into only where no other file may take its
    /// name, and then only with what a committed or kept item brings.
    VXUINT32 overwrite(VXCSTR name, const VXStat& stat);
    /// Takes the place of what is there, whoever may write it, as deleting it would; `VX_E_FILE_ACCESS_DENIED`, with
    /// nothing removed, where this user may not delete it.
    VXUINT32 replace(VXCSTR name, const VXStat& stat);
    /// Opens the device, pipe or socket that `name` leads to. False when it leads to none that was there before the
    /// run.
    bool openSpecial(VXCSTR name);

    /// Whether something was opened or created.
    bool exists() const { return m_kind != Kind::none; }
    /// Whether the item's status belongs on it.
    bool isOwn() const { return m_kind == Kind::created; }
    /// Whether it takes its name only when it is committed or kept; until then the name leads to what was there.
    bool takesPlaceLater() const;
    /// Where the data go; null when there is nowhere.
    VXStream* stream() const { return m_stream; }

    /// Closes the target and gives it `stat`, unless that is null. Only now may a full disk show, or the name be
    /// denied to a file written beside it.
    void commit(const VXStat* stat);
    /// Leaves the target as it is, incomplete, under its name. False where a file written beside what was there could
    /// not take the name, which still leads to what was there.
    bool keep();
    /// The permissions that the commit asked for and the file system did not keep, if any.
    const std::optional<ModeNotKept>& modeNotKept() const { return m_modeNotKept; }
    /// Whether the file that was there has been removed, for want of room, before the item's data were whole; true
    /// once for each such file.
    bool gaveUpOld() { return std::exchange(m_gaveUpOld, false); }
    /// The temporary folder that could not take the copy of an item's data, when that is what the opening raised.
    const VXString& refusedTempFolder() const { return m_refusedTempFolder; }

private:
    enum class Kind {
        none,
        created,
        borrowed,
    };

    VXUINT32 open(VXCSTR name, const VXStat& stat, VXUINT32 disposition);
    VXUINT32 openBeside(VXCSTR name, bool replacesFile);
    VXUINT32 openCopy(VXCSTR name, VXUINT64 size, VXUINT64 oldBytes);
    VXUINT32 giveUpOld(VXCSTR name, const VXStat& stat, VXUINT64 oldBytes);
    void holdData(VXCSTR name, const struct stat& existing, bool mayGiveName, VXUINT64 size);
    VXStreamPtr spillHeld();
    bool writeHeld(const VXStat* stat);
    bool writeHeldBeside(const VXStat* stat);
    bool writeHeldInPlace(const VXStat* stat);
    int writeHeldInto(const std::string& path, const VXStat* stat);
    /// Where an opened file goes: the target's own stream, or the one that held data spill into.
    VXStreamPtr& fileSlot() { return m_held ? m_spilled : m_stream; }
    void takePlace();
    bool renameOver(const std::string& beside);
    void copyData(int source, const VXStat* stat);
    void noteReplaced();
    void copyInto(const VXStat* stat);
    void remove(VXCSTR name);

    Destination& m_destination;
    Kind m_kind = Kind::none;
    bool m_discard = false;
    VXString m_name;
    VXStreamPtr m_stream;
    FileStream* m_beside = nullptr; ///< The stream's file, while it waits to take the name.
    bool m_replacesFile = false;    ///< What the name leads to until then is a regular file.
    FileStream* m_copy = nullptr;   ///< The stream's file, while it waits to be copied into the file of the name.
    HeldStream* m_held = nullptr;   ///< The stream, while it holds the data of a small file.
    VXStreamPtr m_spilled;          ///< Where the held data went when they grew too large.
    mode_t m_heldMode = 0;          ///< The permissions of the file that they are to be written into.
    bool m_ownsOld = false;         ///< That file's status is this user's to set.
    bool m_mayGiveName = false;
    const VXStat* m_committing = nullptr; ///< What the file is committed with, while it takes its place.
    VXUINT64 m_heldSize = 0;
    VXUINT64 m_oldBytes = 0; ///< What the file that was there takes on the disk.
    bool m_gaveUpOld = false;
    VXString m_refusedTempFolder;
    /// The same file while it has no name, so that it outlives its stream, which those who write it may close.
    std::optional<NamelessFile> m_unnamed;
    std::optional<ModeNotKept> m_modeNotKept;
};
