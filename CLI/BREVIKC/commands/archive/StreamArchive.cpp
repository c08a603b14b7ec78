#include "BREVIKC/commands/archive/StreamArchive.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/ZipOptions.h"
#include "streams/FilteredStream.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXFileStream.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr VXUINT16 kDeviceBlockSize = 512;
constexpr int kNoDescriptor = -1;

/// An archive that is read as it comes. An interrupt ends the reading even of a source that never makes the program
/// wait, such as a device that never runs dry: the signal then meets no system call that it could break off. The
/// start of the source may have been read ahead to tell its format; it is handed out again before the rest.
class SourceStream final : public FilteredStream {
public:
    explicit SourceStream(VXStream* inner) : FilteredStream(inner) {}

    VXUINT32 read(void* buffer, VXUINT32 size) override
    {
        VX_RAISE_IF(g_abort, VX_E_ABORT);
        if (m_taken == m_start.size())
            return inner().read(buffer, size);
        const auto count = static_cast<VXUINT32>(std::min<std::size_t>(size, m_start.size() - m_taken));
        std::memcpy(buffer, m_start.data() + m_taken, count);
        m_taken += count;
        return count;
    }

    VXUINT32 write(const void* buffer, VXUINT32 size) override { return inner().write(buffer, size); }

    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment) override
    {
        const std::size_t pending = m_start.size() - m_taken;
        VX_RAISE_IF(pending != 0 && (offset != 0 || origin != VX_SEEK_DIR_CURRENT), VX_E_STREAM_CANNOT_SEEK);
        return inner().seek(offset, origin, segment) - pending;
    }

    /// Reads the start of the source, and tells the format by it; unknown when it tells none.
    VX_ARCHIVE_TYPE detectFormat(VXSession* session)
    {
        // Bzip2 expands nothing before its first block is whole, and a block may take up to 900 kB.
        constexpr VXUINT32 kFirstLook = 64 << 10;
        constexpr VXUINT32 kLongestLook = 1 << 20;
        VX_ARCHIVE_TYPE type = VX_ARCHIVE_TYPE_UNKNOWN;
        for (const VXUINT32 size : {kFirstLook, kLongestLook}) {
            const std::size_t had = m_start.size();
            m_start.resize(size);
            m_start.resize(had + vxReadFully(&inner(), m_start.data() + had, size - had));
            const bool isWhole = m_start.size() < size;
            type = vxDetectArchiveStart(session, m_start, isWhole);
            if (type != VX_ARCHIVE_TYPE_BZIP2 || isWhole)
                break;
        }
        return type;
    }

private:
    std::vector<VXBYTE> m_start;
    std::size_t m_taken = 0;
};

/// The S_IFMT bits of what the path leads to; 0 for nothing.
mode_t getFileType(const std::string& path)
{
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

int connectSocket(const std::string& path)
{
    sockaddr_un address = {.sun_family = AF_UNIX, .sun_path = {}};
    if (path.size() >= sizeof address.sun_path)
        return kNoDescriptor;
    path.copy(address.sun_path, path.size());

    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor == kNoDescriptor)
        return kNoDescriptor;
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        fcntl(descriptor, F_SETFL, O_NONBLOCK) == 0)
        return descriptor;
    close(descriptor);
    return kNoDescriptor;
}

int openSpecialFile(const std::string& path, mode_t type, StreamAccess access)
{
    if (type == S_IFSOCK)
        return connectSocket(path);
    int flags = type == S_IFBLK ? O_RDONLY | O_NONBLOCK : O_RDONLY;
    if (access == StreamAccess::write)
        flags = type == S_IFIFO ? O_WRONLY : O_RDWR | O_NONBLOCK;
    return open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
}

VXStreamPtr openStream(const ZipOptions& options, const VXString& name, StreamAccess access)
{
    const bool writes = access == StreamAccess::write;
    if (writes && namesStandardOutput(name))
        reserveStdoutForData();
    if (name == kStandardStream)
        return vxCreateFileStreamFromHandle(writes ? stdout : stdin, VX_FILE_STREAM_NO_CLOSE | VX_FILE_STREAM_SPECIAL);

    const std::string path = vxNarrow(name);
    const mode_t type = getFileType(path);
    const int descriptor = openSpecialFile(path, type, access);
    if (descriptor == kNoDescriptor) {
        stopIfAborted();
        return {};
    }

    const char* const mode = writes ? "w+" : "r";
    if (type == S_IFIFO)
        return vxCreateFileStreamFromDescriptor(descriptor, VX_FILE_STREAM_SELECT | VX_FILE_STREAM_PIPE, 0, 0, mode);
    const auto timeout = static_cast<VXUINT16>(options.getOptInt32(VX_OPT_TIMEOUT));
    if (type == S_IFBLK)
        return vxCreateFileStreamFromDescriptor(descriptor, VX_FILE_STREAM_BLOCK, kDeviceBlockSize, timeout, mode);
    const VXUINT16 kind = VX_FILE_STREAM_SELECT | (type == S_IFSOCK ? VX_FILE_STREAM_SOCKET : 0);
    return vxCreateFileStreamFromDescriptor(descriptor, kind, 0, timeout, mode);
}

} // namespace

bool isStreamArchive(const VXString& name)
{
    const mode_t type = getFileType(vxNarrow(name));
    return name == kStandardStream || type == S_IFCHR || type == S_IFBLK || type == S_IFIFO || type == S_IFSOCK;
}

VXStreamPtr openStreamArchive(const ZipOptions& options, const VXString& name, StreamAccess access,
                              VX_ARCHIVE_TYPE* detected)
{
    const VXStreamPtr stream = openStream(options, name, access);
    if (!stream || access != StreamAccess::read)
        return stream;
    const auto source = vxMake<SourceStream>(stream);
    if (detected)
        *detected = source->detectFormat(options.session);
    return source;
}
