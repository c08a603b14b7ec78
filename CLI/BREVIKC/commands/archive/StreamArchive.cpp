#include "BREVIKC/commands/archive/StreamArchive.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/ZipOptions.h"
#include "streams/FilteredStream.h"

#include <Arcavel/VXFileStream.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr VXUINT16 kDeviceBlockSize = 512;
constexpr int kNoDescriptor = -1;

/// Lets an interrupt end the reading of a source that never makes the program wait, such as a device that never runs
/// dry: the signal then meets no system call that it could break off.
class InterruptibleStream final : public FilteredStream {
public:
    explicit InterruptibleStream(VXStream* inner) : FilteredStream(inner) {}

    VXUINT32 read(void* buffer, VXUINT32 size) override
    {
        VX_RAISE_IF(g_abort, VX_E_ABORT);
        return inner().read(buffer, size);
    }

    VXUINT32 write(const void* buffer, VXUINT32 size) override { return inner().write(buffer, size); }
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

VXStreamPtr openStreamArchive(const ZipOptions& options, const VXString& name, StreamAccess access)
{
    const VXStreamPtr stream = openStream(options, name, access);
    return stream && access == StreamAccess::read ? vxMake<InterruptibleStream>(stream) : stream;
}
