#include "streams/SelectStream.h"

#include "streams/ByteSpans.h"

#include <Arcavel/VXFileException.h>
#include <Arcavel/VXStat.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::size_t kDefaultChunkSize = 1024;
constexpr int kMillisecondsPerSecond = 1000;
constexpr int kWaitForEver = -1;
constexpr VXUINT32 kPlainFileAttributes = vxAttributesOfMode(S_IFREG | 0644) | VX_ATTR_NORMAL;

std::size_t chunkSizeOf(int descriptor)
{
    const long size = fpathconf(descriptor, _PC_PIPE_BUF);
    return size > 0 ? static_cast<std::size_t>(size) : kDefaultChunkSize;
}

bool isCharacterDevice(int descriptor)
{
    struct stat status;
    return fstat(descriptor, &status) == 0 && S_ISCHR(status.st_mode);
}

} // namespace

VXStreamPtr SelectStream::create(int descriptor, VXUINT16 timeout, VXBOOL isSocket, VXBOOL isPipe, VXBOOL enableClose)
{
    return vxMake<SelectStream>(descriptor, timeout, isSocket, isPipe, enableClose);
}

SelectStream::SelectStream(int descriptor, VXUINT16 timeout, VXBOOL isSocket, VXBOOL isPipe, VXBOOL enableClose)
    : m_fd(descriptor), m_timeout(isPipe ? 0 : timeout), m_isSocket(isSocket), m_ownsDescriptor(enableClose),
      m_keepsRecords(isCharacterDevice(descriptor)), m_chunkSize(chunkSizeOf(descriptor))
{
    if (isPipe)
        m_staging.resize(m_chunkSize);
}

SelectStream::~SelectStream()
{
    SelectStream::close();
}

void SelectStream::waitUntilReady(short event) const
{
    pollfd request{.fd = m_fd, .events = event, .revents = 0};
    const int status = poll(&request, 1, m_timeout == 0 ? kWaitForEver : m_timeout * kMillisecondsPerSecond);
    VX_RAISE_IF(status < 0, VX_E_ABORT);
    VX_RAISE_IF(status == 0, VX_E_FILE_TIMEOUT,
                event == POLLIN ? "status >= 0 && !FD_ISSET(m_fd, &readfds)"
                                : "status >= 0 && !FD_ISSET(m_fd, &writefds)");
}

std::size_t SelectStream::readOnce(VXMutableBytes target)
{
    const std::size_t size = m_keepsRecords ? std::min(target.size(), m_chunkSize) : target.size();
    for (bool wait = m_timeout != 0;; wait = true) {
        if (wait)
            waitUntilReady(POLLIN);
        if (const ssize_t count = ::read(m_fd, target.data(), size); count >= 0)
            return static_cast<std::size_t>(count);
        if (errno == ENOENT)
            return 0;
        if (errno != EAGAIN)
            vxRaiseSystemError(nullptr, errno);
    }
}

std::size_t SelectStream::writeOnce(VXBytes bytes)
{
    // More than a chunk could block beyond the time-out, or make an oversized record or datagram.
    const bool inChunks = m_timeout != 0 || m_keepsRecords || m_isSocket;
    const std::size_t size = inChunks ? std::min(bytes.size(), m_chunkSize) : bytes.size();
    for (bool wait = m_timeout != 0;; wait = true) {
        if (wait)
            waitUntilReady(POLLOUT);
        const ssize_t count = ::write(m_fd, bytes.data(), size);
        if (count > 0)
            return static_cast<std::size_t>(count);
        // A tape takes nothing at its end.
        if (count == 0 || errno != EAGAIN)
            vxRaiseSystemError(nullptr, count == 0 ? ENOSPC : errno);
    }
}

VXUINT32 SelectStream::read(void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(m_fd == kClosed, VX_E_STREAM_CLOSED, "m_fd == -1");
    VX_RAISE_IF(size != 0 && !buffer, VX_E_INVALID_PARAMETER, "pBuffer == __null");

    VXMutableBytes wanted = mutableBytes(buffer, size);
    m_position += moveBytes(m_staged, wanted);
    while (!wanted.empty()) {
        std::size_t count = 0;
        if (wanted.size() < m_staging.size()) {
            m_staged = m_staging.bytes().first(readOnce(m_staging));
            count = moveBytes(m_staged, wanted);
        } else {
            count = readOnce(wanted);
            wanted = wanted.subspan(count);
        }
        if (count == 0)
            break;
        m_position += count;
    }
    return size - size32(wanted);
}

VXUINT32 SelectStream::write(const void* buffer, VXUINT32 size)
{
    VX_RAISE_IF(m_fd == kClosed, VX_E_STREAM_CLOSED, "m_fd == -1");
    VX_RAISE_IF(size != 0 && !buffer, VX_E_INVALID_PARAMETER, "pBuffer == __null");

    for (VXBytes given = vxBytes(buffer, size); !given.empty();) {
        const std::size_t count = writeOnce(given);
        given = given.subspan(count);
        m_position += count;
    }
    return size;
}

VXUINT64 SelectStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    if (!vxIsTell(offset, origin, segment))
        vxRaise(VX_E_STREAM_CANNOT_SEEK);
    return m_position;
}

void SelectStream::close()
{
    if (m_fd != kClosed && m_ownsDescriptor) {
        if (m_isSocket)
            shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
    }
    m_fd = kClosed;
    m_position = 0;
}

VXBOOL SelectStream::setSize(VXUINT64)
{
    vxRaise(VX_E_STREAM_CANNOT_SET_SIZE);
}

VXUINT32 SelectStream::getStat(VXStat* stat)
{
    if (stat) {
        stat->setUsageMask(VX_STAT_NONE);
        stat->setAttributes(kPlainFileAttributes);
    }
    return VX_STREAM_READ | VX_STREAM_WRITE;
}

VXBOOL SelectStream::reserve(VXUINT32, VXUINT32)
{
    vxRaise(VX_E_STREAM_CANNOT_SET_SIZE);
}
