#pragma once

#include <Arcavel/VXStream.h>

class Destination;

/// What one item is extracted to: a file that takes its data, a link or special file that needs none, or a device that
/// was there and is only written into. Unless it is committed or kept, what was created is deleted again.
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
    /// Takes the place of what is there. A regular file is truncated, and so keeps its other names.
    VXUINT32 overwrite(VXCSTR name, const VXStat& stat);
    /// Takes the place of what is there, by deleting it.
    VXUINT32 replace(VXCSTR name, const VXStat& stat);
    /// Opens the device, pipe or socket that `name` leads to. False when it leads to none that was there before the
    /// run.
    bool openSpecial(VXCSTR name);

    /// Whether something was opened or created.
    bool exists() const { return m_kind != Kind::none; }
    /// Whether the item's status belongs on it.
    bool isOwn() const { return m_kind == Kind::created; }
    /// Where the data go; null when there is nowhere.
    VXStream* stream() const { return m_stream; }

    /// Closes the target and gives it `stat`, unless that is null. Only now may a full disk show.
    void commit(const VXStat* stat);
    /// Leaves the target as it is, incomplete.
    void keep() { m_discard = false; }

private:
    enum class Kind {
        none,
        created,
        borrowed,
    };

    VXUINT32 open(VXCSTR name, const VXStat& stat, VXUINT32 disposition);
    void remove(VXCSTR name);

    Destination& m_destination;
    Kind m_kind = Kind::none;
    bool m_discard = false;
    VXString m_name;
    VXStreamPtr m_stream;
};
