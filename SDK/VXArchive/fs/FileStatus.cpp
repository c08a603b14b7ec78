/*
 * Gives files their owner, permissions and dates, and reads the few facts about them that other
 * code needs. StatusTarget::apply runs the steps in a fixed order, on the open descriptor if there
 * is one and else by name. Steps differ in how they fail: an owner that cannot be set is ignored,
 * refused permissions are reported to the caller, and a failure to set dates raises an exception.
 */
#include "fs/FileStatus.h"

#include "fs/FileSystem.h"

#include <Arcavel/VXFileException.h>

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t kUsualLinkLength = 256;
// For chown, an ID of -1 means that this ID stays as it is.
constexpr uid_t kKeepUser = static_cast<uid_t>(-1);
constexpr gid_t kKeepGroup = static_cast<gid_t>(-1);

timespec toTimespec(const VXDate& date)
{
    return {.tv_sec = date.getStdTime64(), .tv_nsec = 0};
}

} // namespace

bool isModeNotKept(int error)
{
    // A FAT folder through FUSE has no modes at all (ENOSYS), and others refuse the change (EPERM, EACCES).
    return error == EPERM || error == EACCES || error == ENOSYS || error == EOPNOTSUPP;
}

std::optional<FileVersion> versionOfFile(VXCSTR name)
{
    struct stat status {};
    if (!name || stat(vxNarrow(name).c_str(), &status) != 0)
        return std::nullopt;
    return versionOf(status);
}

void markIfHidden(VXStat& stat, VXCSTR entryName)
{
    if (vxView(entryName).starts_with(L'.'))
        stat.setAttributes(stat.getAttributes() | VX_ATTR_HIDDEN);
}

std::optional<VXString> readLinkTarget(int folder, const char* name)
{
    for (std::string target(kUsualLinkLength, '\0');; target.resize(2 * target.size())) {
        // readlinkat cuts a long text without saying so and adds no terminator. A result that
        // fills the buffer may be cut, so 256 bytes in a buffer of 256 lead to another try with
        // 512.
        const ssize_t length = readlinkat(folder, name, target.data(), target.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<size_t>(length) < target.size())
            return VXString(std::string_view{target.data(), static_cast<size_t>(length)});
    }
}

// m_name is only a pointer to the caller's text, which must outlive this object; m_localName is a
// copy.
StatusTarget::StatusTarget(VXCSTR name, bool isLink) : m_name(name), m_localName(vxNarrow(name)), m_isLink(isLink) {}

std::optional<ModeNotKept> StatusTarget::apply(const VXStat& stat, VXUINT32 flags) const
{
    // The owner comes first, because changing it clears the set-user-ID and set-group-ID bits.
    applyOwner(stat);
    // The calls for permissions and dates below follow links, so they would change the file that
    // the link points to.
    if (m_isLink)
        return std::nullopt;
    std::optional<ModeNotKept> result;
    if (stat.has(VX_STAT_ATTRIBUTES)) {
        const int error = applyPermissions(stat.getMode(), flags);
        if (error != 0 && !isModeNotKept(error))
            vxRaiseSystemError(m_name, error);
        if (error != 0)
            result = notKept(stat.getMode(), flags);
    }
    applyDates(stat);
    return result;
}

// The file type bits are dropped. With a creation mask of 022, 0666 becomes 0644, or stays 0666
// with VX_SET_STAT_IGNORE_UMASK.
VXUINT32 StatusTarget::permissionsFor(VXUINT32 mode, VXUINT32 flags)
{
    mode &= ALLPERMS;
    if (!(flags & VX_SET_STAT_IGNORE_UMASK))
        mode &= ~FileSystem::getCreationMask();
    return mode;
}

// A refusal does no harm if the file has the wanted permissions anyway, so only a difference is
// returned: asked 0640, kept 0755. Nothing is returned either when the file cannot be asked.
std::optional<ModeNotKept> StatusTarget::notKept(VXUINT32 mode, VXUINT32 flags) const
{
    struct stat status {};
    if ((m_descriptor ? fstat(*m_descriptor, &status) : stat(m_localName.c_str(), &status)) != 0)
        return std::nullopt;
    const ModeNotKept change{.asked = permissionsFor(mode, flags), .kept = status.st_mode & ALLPERMS};
    return change.asked == change.kept ? std::nullopt : std::optional(change);
}

void StatusTarget::applyOwner(const VXStat& stat) const
{
    if (!(stat.getUsageMask() & (VX_STAT_USER_ID | VX_STAT_GROUP_ID)) || geteuid() != 0)
        return;
    // One call sets both IDs, so the one that the record lacks is passed as "keep".
    const uid_t user = stat.has(VX_STAT_USER_ID) ? stat.getUserID() : kKeepUser;
    const gid_t group = stat.has(VX_STAT_GROUP_ID) ? stat.getGroupID() : kKeepGroup;
    [[maybe_unused]] const int ignored =
        m_descriptor ? fchown(*m_descriptor, user, group)
                     : fchownat(AT_FDCWD, m_localName.c_str(), user, group, m_isLink ? AT_SYMLINK_NOFOLLOW : 0);
}

int StatusTarget::applyPermissions(VXUINT32 mode, VXUINT32 flags) const
{
    if (m_isLink)
        return 0;
    mode = permissionsFor(mode, flags);
    if (hasPermissions(mode))
        return 0;
    const int result = m_descriptor ? fchmod(*m_descriptor, mode) : chmod(m_localName.c_str(), mode);
    return result == 0 ? 0 : errno;
}

// A file created with 0666 under mask 022 and now to have 0644 passes the first test, and fstat
// confirms it. Without a descriptor or a noted creation mode the answer is false, which only costs
// the change.
bool StatusTarget::hasPermissions(VXUINT32 mode) const
{
    // A change of mode costs the file system a journalled update of the inode; a status call is much cheaper. The
    // creation mask is not the whole story, as a default access list of the folder takes its place, so the file is
    // asked.
    if (!m_descriptor || !m_creationMode || (*m_creationMode & ~FileSystem::getCreationMask()) != mode)
        return false;
    struct stat status {};
    return fstat(*m_descriptor, &status) == 0 && (status.st_mode & ALLPERMS) == mode;
}

void StatusTarget::applyDates(const VXStat& stat) const
{
    const bool hasAccess = stat.has(VX_STAT_ACCESS_DATE);
    const bool hasModify = stat.has(VX_STAT_MODIFY_DATE);
    if (!hasAccess && !hasModify)
        return;
    // Both times are set together, so a missing one takes the value of the other: with just a
    // modify date, the access date becomes the same.
    const std::array times{toTimespec(hasAccess ? stat.getAccessDate() : stat.getModifyDate()),
                           toTimespec(hasModify ? stat.getModifyDate() : stat.getAccessDate())};
    const int result = m_descriptor ? futimens(*m_descriptor, times.data())
                                    : utimensat(AT_FDCWD, m_localName.c_str(), times.data(), 0);
    if (result != 0)
        vxRaiseSystemError(m_name, errno);
}
