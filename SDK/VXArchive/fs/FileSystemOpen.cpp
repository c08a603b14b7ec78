// Opening files, and making links and special files.

#include "fs/FileSystem.h"

#include "fs/Descriptor.h"
#include "fs/FileStatus.h"

#include <Arcavel/VXFileException.h>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

namespace {

constexpr VXUINT32 kCreateFlags = VX_CREATE_PRIVATE | VX_CREATE_NO_FOLLOW | VX_CREATE_PATH;
constexpr timeval kConnectTimeout{.tv_sec = 5, .tv_usec = 0};
constexpr int kNoDescriptor = -1;

const char* stdioMode(VXUINT32 access)
{
    if (access == VX_OPEN_FOR_READ_WRITE)
        return "w+";
    return access == VX_OPEN_FOR_WRITE ? "w" : "r";
}

/// The code for `errno` after an entry could not be made; `fallback` stands in for the unspecific one.
VXUINT32 creationError(VXUINT32 fallback)
{
    if (errno == ENOENT)
        return VX_E_FILE_PATH_NOT_FOUND;
    const VXUINT32 code = vxLookupError(errno);
    return code == VX_E_FILE_ERROR ? fallback : code;
}

VXUINT32 connectError()
{
    switch (errno) {
    case EAGAIN:
    case EINPROGRESS:
        return VX_E_FILE_TIMEOUT;
    case ENOMEM:
    case ENOBUFS:
    case ENOSPC:
        return VX_E_OUT_OF_MEMORY;
    case EADDRNOTAVAIL:
        return VX_E_FILE_NOT_FOUND;
    default:
        return VX_E_FILE_CANNOT_CONNECT;
    }
}

/// One request to open or create a name. Every operation returns an error code.
class OpenRequest {
public:
    OpenRequest(VXCSTR name, VXUINT32 access, VXUINT32 create)
        : m_name(name), m_localName(vxNarrow(name)), m_access(access), m_disposition(create & ~kCreateFlags),
          m_createFlags(create & kCreateFlags)
    {}

    /// Whether the request is for a new regular file, which stdio can create as well as the descriptor can.
    bool createsPlainFile(const VXStat* stat) const
    {
        const bool plain = !stat || ((stat->getMode() & S_IFMT) != S_IFLNK && !isSpecial(stat->getMode()) &&
                                     !(stat->has(VX_STAT_LINK_NAME) && stat->getLinkCount() > 1));
        return plain && writes() && m_disposition == VX_CREATE_NEW && !(m_createFlags & VX_CREATE_PRIVATE);
    }

    /// Creates the file through stdio, which spares the status call with which a handle over a descriptor checks its
    /// mode. An exclusive creation follows no symbolic link and makes no terminal of its own, so the open needs no more
    /// flags than stdio gives it.
    VXUINT32 createStream(FILE** file, const VXStat* owner) const
    {
        FILE* handle = std::fopen(m_localName.c_str(), m_access == VX_OPEN_FOR_WRITE ? "wxe" : "w+xe");
        if (!handle)
            return errno == EINVAL ? VX_E_GENERAL : vxLookupError(errno);
        if (owner)
            StatusTarget(fileno(handle), m_name).applyOwner(*owner);
        *file = handle;
        return VX_S_OK;
    }

    /// Writes `descriptor` only when something was opened.
    VXUINT32 perform(int& descriptor, const VXStat* stat) const
    {
        switch (stat ? stat->getMode() & S_IFMT : S_IFREG) {
        case S_IFLNK:
            return makeSymbolicLink(*stat);
        case S_IFCHR:
        case S_IFBLK:
            if (!stat->has(VX_STAT_DEVICE))
                return VX_E_FILE_CANNOT_CREATE_DEVICE;
            return mustExist() ? open(descriptor, nullptr) : makeNode(*stat, VX_E_FILE_CANNOT_CREATE_DEVICE);
        case S_IFIFO:
            return mustExist() ? open(descriptor, nullptr) : makeNode(*stat, VX_E_FILE_CANNOT_CREATE_PIPE);
        case S_IFSOCK:
            return mustExist() ? connectSocket(descriptor) : makeSocket(*stat);
        default:
            if (stat && stat->has(VX_STAT_LINK_NAME) && stat->getLinkCount() > 1)
                return makeHardLink(*stat);
            return open(descriptor, stat);
        }
    }

private:
    static bool isSpecial(mode_t mode) { return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); }
    bool mustExist() const { return m_disposition == VX_OPEN_EXISTING || m_disposition == VX_TRUNCATE_EXISTING; }
    bool writes() const { return m_access == VX_OPEN_FOR_WRITE || m_access == VX_OPEN_FOR_READ_WRITE; }

    int openFlags() const
    {
        int flags = O_CLOEXEC | O_NOCTTY;
        if (writes())
            flags |= m_access == VX_OPEN_FOR_WRITE ? O_WRONLY : O_RDWR;
        if (writes() && (m_disposition == VX_CREATE_ALWAYS || m_disposition == VX_TRUNCATE_EXISTING))
            flags |= O_TRUNC;
        if (!mustExist())
            flags |= O_CREAT;
        if (m_disposition == VX_CREATE_NEW)
            flags |= O_EXCL;
        if (m_createFlags & VX_CREATE_NO_FOLLOW)
            flags |= O_NOFOLLOW;
        return flags;
    }

    VXUINT32 open(int& descriptor, const VXStat* owner) const
    {
        const int opened = ::open(m_localName.c_str(), openFlags(), FileSystem::modeOfNewFile(m_createFlags));
        if (opened < 0)
            return errno == EINVAL ? VX_E_GENERAL : vxLookupError(errno);
        if (owner && writes())
            StatusTarget(opened, m_name).applyOwner(*owner);
        descriptor = opened;
        return VX_S_OK;
    }

    /// Frees the name if it is to be replaced, lets `make` (a system call) create the entry, and sets its owner.
    template <typename Make>
    VXUINT32 makeEntry(const VXStat& stat, VXUINT32 fallback, Make make) const
    {
        if (m_disposition == VX_CREATE_ALWAYS)
            unlink(m_localName.c_str());
        if (make(m_localName.c_str()) != 0)
            return creationError(fallback);
        // Whatever was made, it is never followed: even a hard link can be one to a symbolic link.
        StatusTarget(m_name, true).applyOwner(stat);
        return VX_S_OK;
    }

    VXUINT32 makeSymbolicLink(const VXStat& stat) const
    {
        if (!stat.has(VX_STAT_LINK_NAME))
            return VX_E_FILE_CANNOT_CREATE_LINK;
        const std::string target = vxNarrow(stat.getLinkName());
        return makeEntry(stat, VX_E_FILE_CANNOT_CREATE_LINK,
                         [&](const char* name) { return symlink(target.c_str(), name); });
    }

    VXUINT32 makeHardLink(const VXStat& stat) const
    {
        if (m_disposition == VX_CREATE_ALWAYS) {
            // Freeing the name could remove the very file that is to be linked.
            const auto existing = FileSystem::getFileIdentity(m_name, FileSystem::Links::keep);
            if (existing && existing == FileSystem::getFileIdentity(stat.getLinkName(), FileSystem::Links::keep))
                return VX_S_OK;
        }
        const std::string target = vxNarrow(stat.getLinkName());
        return makeEntry(stat, VX_E_FILE_CANNOT_CREATE_LINK,
                         [&](const char* name) { return link(target.c_str(), name); });
    }

    VXUINT32 makeNode(const VXStat& stat, VXUINT32 fallback) const
    {
        const dev_t device = makedev(stat.getMajorDevice(), stat.getMinorDevice());
        return makeEntry(stat, fallback, [&](const char* name) { return mknod(name, stat.getMode(), device); });
    }

    /// Nothing for a name that does not fit, and for the empty one, which would ask for an abstract socket.
    std::optional<sockaddr_un> socketAddress() const
    {
        sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
        if (m_localName.empty() || m_localName.size() >= sizeof address.sun_path)
            return std::nullopt;
        m_localName.copy(address.sun_path, m_localName.size());
        return address;
    }

    VXUINT32 makeSocket(const VXStat& stat) const
    {
        const auto address = socketAddress();
        const Descriptor endpoint(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!address || !endpoint)
            return VX_E_FILE_CANNOT_CREATE_SOCKET;
        return makeEntry(stat, VX_E_FILE_CANNOT_CREATE_SOCKET, [&](const char*) {
            return bind(endpoint.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
        });
    }

    VXUINT32 connectSocket(int& descriptor) const
    {
        const auto address = socketAddress();
        if (!address)
            return VX_E_FILE_CANNOT_CONNECT;
        Descriptor endpoint(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!endpoint)
            return VX_E_FILE_CANNOT_CREATE_SOCKET;
        // The time-out for sending also limits how long `connect` waits for a busy listener.
        if (setsockopt(endpoint.get(), SOL_SOCKET, SO_SNDTIMEO, &kConnectTimeout, sizeof kConnectTimeout) != 0 ||
            connect(endpoint.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
            fcntl(endpoint.get(), F_SETFL, O_NONBLOCK) != 0)
            return connectError();
        descriptor = endpoint.release();
        return VX_S_OK;
    }

    VXCSTR m_name;
    std::string m_localName;
    VXUINT32 m_access;
    VXUINT32 m_disposition;
    VXUINT32 m_createFlags;
};

} // namespace

VXUINT32 FileSystem::openDescriptor(int* descriptor, VXCSTR fileName, VXUINT32 access, VXUINT32 create,
                                    const VXStat* stat)
{
    return OpenRequest(fileName, access, create).perform(*descriptor, stat);
}

VXUINT32 FileSystem::openFile(FILE** file, VXCSTR fileName, VXUINT32 access, VXUINT32, VXUINT32 create, VXUINT32,
                              const VXStat* stat)
{
    const OpenRequest request(fileName, access, create);
    if (request.createsPlainFile(stat))
        return request.createStream(file, stat);
    int opened = kNoDescriptor;
    const VXUINT32 result = request.perform(opened, stat);
    Descriptor descriptor(opened);
    if (!descriptor)
        return result;
    FILE* handle = fdopen(descriptor.get(), stdioMode(access));
    if (!handle)
        return vxLookupError(errno);
    descriptor.release();
    *file = handle;
    return VX_S_OK;
}

mode_t FileSystem::modeOfNewFile(VXUINT32 create)
{
    return create & VX_CREATE_PRIVATE ? S_IRUSR | S_IWUSR : DEFFILEMODE;
}

VXBOOL FileSystem::closeFile(FILE* file)
{
    return fclose(file) == 0;
}
