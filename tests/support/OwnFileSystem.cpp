#include "support/OwnFileSystem.h"

#include "fs/Descriptor.h"

#include <Arcavel/VXException.h>

#include <array>
#include <fstream>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

/// What the child gives when the file system cannot be made, which `work` never gives: it reports through the pipe.
constexpr int kCannotMount = 100;

/// Root makes the mount in a mount namespace alone; anyone else becomes root of a user namespace first.
bool enterNamespaces(uid_t user, gid_t group)
{
    if (user == 0)
        return unshare(CLONE_NEWNS) == 0;
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    const auto writeFile = [](const char* name, const std::string& text) { return bool(std::ofstream(name) << text); };
    return writeFile("/proc/self/setgroups", "deny") &&
           writeFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") &&
           writeFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1");
}

void writeAll(int descriptor, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t count = write(descriptor, text.data() + done, text.size() - done);
        if (count <= 0)
            return;
        done += static_cast<std::size_t>(count);
    }
}

} // namespace

std::optional<std::string> inFileSystemOfItsOwn(const std::string& folder, const char* size,
                                                const std::function<std::string()>& work)
{
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0)
        return std::nullopt;
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);
    const uid_t user = geteuid();
    const gid_t group = getegid();
    const pid_t child = fork();
    if (child == 0) {
        const std::string options = std::string("size=") + size;
        // Private first, so that the mount is not passed on to the namespace that this one was copied from.
        if (!enterNamespaces(user, group) || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            _exit(kCannotMount);
        std::string result;
        try {
            result = work();
        } catch (...) {
            result = "raised " + std::to_string(vxCurrentExceptionStatus());
        }
        writeAll(writeEnd.get(), result);
        _exit(0);
    }
    writeEnd = Descriptor(-1);
    std::string result;
    std::array<char, 4096> chunk{};
    for (ssize_t count; (count = read(readEnd.get(), chunk.data(), chunk.size())) > 0;)
        result.append(chunk.data(), static_cast<std::size_t>(count));
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == kCannotMount)
        return std::nullopt;
    return result;
}
