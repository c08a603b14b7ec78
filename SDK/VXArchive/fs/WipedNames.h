#pragma once

#include <Arcavel/VXFileSystem.h>
#include <Arcavel/VXFileWipe.h>
#include <Arcavel/VXString.h>

#include <map>
#include <span>

/// The names that go in one request, such as the sources of a move, when what goes is to be overwritten. A file of
/// several of these names is overwritten only as the last of them goes, and the others go before it without being
/// overwritten: so a file whose names all go has its data overwritten once, and one that keeps a name beyond them
/// keeps its data, which the wipe of that last name reports. Not thread-safe.
class WipedNames {
public:
    /// Looks at the files that the names lead to now, in any order.
    explicit WipedNames(std::span<const VXString> names);

    /// How `name` is to be wiped as it goes, given the `strength` asked for.
    VX_FILE_WIPE strengthFor(VXCSTR name, VX_FILE_WIPE strength);
    /// To be called instead for a name that stays after all.
    void passOver(VXCSTR name) { strengthFor(name, VX_FILE_WIPE_NONE); }

private:
    /// Of each file of several names, how many of them are still to go.
    std::map<VXFileIdentity, VXUINT64> m_namesLeft;
};
