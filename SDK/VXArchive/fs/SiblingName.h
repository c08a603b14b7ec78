#pragma once

#include "fs/Descriptor.h"

#include <map>
#include <string>
#include <string_view>

/// The name of a file that is written beside another, to take its place, while it has a name of its own: where the
/// system can make no file without a name, from its first byte on, or else for the moment between a link and a
/// rename. Beside `a.zip` it is `.a.zip.` and six letters, which say whose it is to someone who finds one that a
/// killed run left. The last three letters follow from the first three and the name, so that it is told from the
/// files of other programs that name theirs alike.
class SiblingName {
public:
    /// A new name of that kind beside `path`, a file's name with or without a folder; a name of the temporary files'
    /// kind in its folder where the file's own name is too long to be part of another.
    static std::string make(const std::string& path);
    /// Whether `entry`, the name of an entry of the folder, is one that make gives beside a file named `leaf` there.
    static bool isOneOf(std::string_view leaf, std::string_view entry);
    /// Removes what runs of this user, killed while they wrote beside `path`, have left there: regular files of one
    /// name that have a name of that kind. Only for a caller that holds `path` against the other runs, so that none
    /// of them can be writing one. A folder that cannot be listed is left as it is.
    static void removeLeftovers(const std::string& path);

    /// For a writer that holds nothing against the other runs, as an extraction holds none of the files it replaces:
    /// the file of a new name beside `path`, for its owner alone, held (`hold`) before anyone can find it by that
    /// name, and so safe from removeUnheldLeftovers. Its name comes back through `name`; no descriptor, with errno
    /// set, when none can be made.
    static Descriptor createHeld(const std::string& path, std::string& name);
    /// Holds the open file, which is to have a name of that kind, for as long as it stays open. False, with errno
    /// set, when the system refuses.
    static bool hold(int descriptor);
    /// The files of such names in `folder` that may be what this user's runs, killed while they wrote them, left
    /// there: by the name of the file that each was to take the place of, to the entry's own name. Nothing for a
    /// folder that cannot be listed.
    static std::multimap<std::string, std::string> findLeftovers(const std::string& folder);
    /// Removes the entry `entry` of `folder`, one of those, unless an open descriptor holds it (`hold`), as a live
    /// run's copy is held, or it has become another file. A file that cannot be opened is left as it is.
    static void removeIfUnheld(const std::string& folder, const std::string& entry);
};
