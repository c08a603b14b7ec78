#pragma once

#include "fs/NamelessFile.h"

#include <Arcavel/VXStream.h>

#include <optional>

class Destination;
class FileStream;

/// What one item is extracted to: a file that takes its data, a link or special file that needs none, or a device that
/// was there and is only written into. Unless it is committed or kept, what was created is deleted again. A file that
/// takes the place of one that is there is written beside it and takes its name only then, so that an item that fails
/// or is refused leaves what was there as it was.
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
    /// name of the file keeps the old data. Only where the folder keeps the name from being given to another file is
    /// a file of one name written into, and so lost whatever becomes of the item.
    VXUINT32 overwrite(VXCSTR name, const VXStat& stat);
    /// Takes the place of what is there, whoever may write it, as deleting it would.
    VXUINT32 replace(VXCSTR name, const VXStat& stat);
    /// Opens the device, pipe or socket that `name` leads to. False when it leads to none that was there before the
    /// run.
    bool openSpecial(VXCSTR name);

    /// Whether something was opened or created.
    bool exists() const { return m_kind != Kind::none; }
    /// Whether the item's status belongs on it.
    bool isOwn() const { return m_kind == Kind::created; }
    /// Whether it takes its name only when it is committed or kept; until then the name leads to what was there.
    bool takesPlaceLater() const { return m_beside != nullptr; }
    /// Where the data go; null when there is nowhere.
    VXStream* stream() const { return m_stream; }

    /// Closes the target and gives it `stat`, unless that is null. Only now may a full disk show, or the name be
    /// denied to a file written beside it.
    void commit(const VXStat* stat);
    /// Leaves the target as it is, incomplete, under its name. False where a file written beside what was there could
    /// not take the name, which still leads to what was there.
    bool keep();

private:
    enum class Kind {
        none,
        created,
        borrowed,
    };

    VXUINT32 open(VXCSTR name, const VXStat& stat, VXUINT32 disposition);
    VXUINT32 openBeside(VXCSTR name);
    void takePlace();
    void remove(VXCSTR name);

    Destination& m_destination;
    Kind m_kind = Kind::none;
    bool m_discard = false;
    VXString m_name;
    VXStreamPtr m_stream;
    FileStream* m_beside = nullptr; ///< The stream's file, while it waits to take the name.
    /// The same file while it has no name, so that it outlives its stream, which those who write it may close.
    std::optional<NamelessFile> m_unnamed;
};
