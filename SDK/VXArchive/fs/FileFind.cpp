/*
 * Splits a path into a folder and a pattern, opens the folder and steps through the entries whose
 * names match. `find` comes first, since `next` and the queries work on the folder that it opened.
 * An empty `m_localName` means that there is no current entry, in which case `getName` and
 * `getStat` fill in no name. Entries are examined relative to the open folder, not by a rebuilt
 * path.
 */
#include "fs/FileFind.h"

#include "fs/FileStatus.h"

#include <Arcavel/VXFileMatch.h>

#include <cerrno>

#include <fcntl.h>

VXBOOL FileFind::find(VXCSTR path)
{
    close();
    const VXCSTR pattern = vxFileNameFindName(path);
    m_pattern = pattern;
    // The pattern points into `path`, so equal pointers mean that there is no folder part. For
    // "a/b*.c" the folder is "a/" and the pattern "b*.c".
    const std::wstring folder = pattern == path ? L"./" : std::wstring(path, pattern);
    const std::string localFolder = vxNarrow(folder.c_str());
    m_folder.reset(opendir(localFolder.c_str()));
    if (!m_folder) {
        m_error = errno;
        return false;
    }
    // No name to look for is an empty result, not an error: `m_error` stays 0.
    if (m_pattern.isEmpty() || m_pattern.endsWith(L'/'))
        return false;
    // `m_finished` is still true from `close`, so a `next` after the single literal hit ends the
    // listing.
    if (vxFileMatchIsLiteral(pattern))
        return findLiteral();
    m_finished = false;
    return next();
}

// Asking for one name, instead of reading them all, keeps a long list of files from one folder linear.
bool FileFind::findLiteral()
{
    std::string localName = vxNarrow(m_pattern);
    struct stat status {};
    if (fstatat(dirfd(m_folder.get()), localName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // A name that is absent, or too long to exist there, is simply no match.
        m_error = errno == ENOENT || errno == ENAMETOOLONG ? 0 : errno;
        return false;
    }
    m_localName = std::move(localName);
    m_name = m_pattern;
    m_entryType = IFTODT(status.st_mode);
    return true;
}

VXBOOL FileFind::next()
{
    while (!m_finished) {
        // readdir returns null both at the end and on failure; only an `errno` cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = readdir(m_folder.get());
        if (!entry) {
            m_error = errno;
            break;
        }
        m_name = VXString(entry->d_name);
        if (vxFileMatchUnix(m_name, m_pattern)) {
            // The bytes as the folder gave them are kept for later system calls, while `m_name`
            // serves matching and display.
            m_localName = entry->d_name;
            m_entryType = entry->d_type;
            return true;
        }
    }
    forgetEntry();
    return false;
}

void FileFind::forgetEntry()
{
    // `m_error` is left alone, so that the reason why `next` stopped can still be read.
    m_localName.clear();
    m_finished = true;
}

void FileFind::close()
{
    forgetEntry();
    m_folder.reset();
    m_error = 0;
}

VXBOOL FileFind::isDots() const
{
    return m_localName == "." || m_localName == "..";
}

VXBOOL FileFind::mayLeadToFolder() const
{
    // Some file systems report no type, so an unknown one has to count as a possible folder.
    return m_entryType == DT_DIR || m_entryType == DT_LNK || m_entryType == DT_UNKNOWN;
}

void FileFind::getName(VXString& name, VX_NAME_CONVERT conversion) const
{
    if (m_localName.empty())
        return;
    if (conversion == VX_NAME_CONVERT_NONE)
        name = m_name;
    else if (conversion == VX_NAME_CONVERT_DOS)
        vxFileNameMakeShortDOS(name, m_name);
    else if (conversion == VX_NAME_CONVERT_OS2)
        vxFileNameMakeShortOS2(name, m_name);
}

void FileFind::getStat(VXStat& stat, VX_NAME_CONVERT conversion, VXStat* linkStat, VXFileIdentity* identity) const
{
    stat.setUsageMask(VX_STAT_NONE);
    if (linkStat)
        linkStat->setUsageMask(VX_STAT_NONE);
    if (m_localName.empty())
        return;

    const int folder = dirfd(m_folder.get());
    struct stat status {};
    bool known = fstatat(folder, m_localName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (known && S_ISLNK(status.st_mode)) {
        if (const auto target = linkStat ? readLinkTarget(folder, m_localName.c_str()) : std::nullopt) {
            *linkStat = status;
            linkStat->setLinkName(*target);
            nameRecord(*linkStat, conversion);
        }
        // The second look follows the link. Where it leads nowhere this fails, and `stat` gets the
        // name without the link's own data.
        known = fstatat(folder, m_localName.c_str(), &status, 0) == 0;
    }
    if (known)
        stat = status;
    if (identity)
        *identity = known ? identityOf(status) : VXFileIdentity{};
    nameRecord(stat, conversion);
}

void FileFind::nameRecord(VXStat& stat, VX_NAME_CONVERT conversion) const
{
    getName(stat.getName(), conversion);
    stat.setUsageMask(VX_STAT_NAME, VX_STAT_NONE);
    markIfHidden(stat, m_name);
}
