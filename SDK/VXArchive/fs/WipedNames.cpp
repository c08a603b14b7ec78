/*
 * Counts the given names per hard-linked file, and withholds the wipe from a name while others of
 * the same file are still to go.
 */
#include "fs/WipedNames.h"

#include "fs/FileStatus.h"

#include <sys/stat.h>

namespace {

/// Only a file of several names can have another of them among the names that go.
std::optional<VXFileIdentity> identityOfLinked(VXCSTR name)
{
    struct stat status {};
    if (lstat(vxNarrow(name).c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink < 2)
        return std::nullopt;
    return identityOf(status);
}

} // namespace

WipedNames::WipedNames(std::span<const VXString> names)
{
    for (const VXString& name : names) {
        if (const auto identity = identityOfLinked(name))
            ++m_namesLeft[*identity];
    }
}

VX_FILE_WIPE WipedNames::strengthFor(VXCSTR name, VX_FILE_WIPE strength)
{
    // Reads the link count afresh, so the name must still exist. Once its other names are gone, a
    // file's last name has one link, yields no identity and gets the full strength.
    const auto identity = identityOfLinked(name);
    const auto left = identity ? m_namesLeft.find(*identity) : m_namesLeft.end();
    if (left == m_namesLeft.end())
        return strength;
    if (--left->second == 0) {
        m_namesLeft.erase(left);
        return strength;
    }
    return VX_FILE_WIPE_NONE;
}
