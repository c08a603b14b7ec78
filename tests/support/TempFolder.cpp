/*
 * Gives a test a folder of its own under the system's temporary directory, with helpers that work
 * by names relative to it. The constructor makes the folder, and every helper builds on its
 * absolute path. Trouble in setting up or in starting a shell is thrown, while a failed command,
 * read, write or removal is reported to GoogleTest and the test goes on. The destructor first
 * stops the gpg agents of "gpg-home", then deletes the tree.
 */
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The path is made canonical because countUnnamedOpenFiles() compares it with the links in
// /proc/self/fd, which show resolved paths.
TempFolder::TempFolder() : m_path(fs::canonical(fs::temp_directory_path()) / "vxtest-XXXXXX")
{
    if (!mkdtemp(m_path.data()))
        throw std::system_error(errno, std::generic_category(), m_path);
}

namespace {

bool holdsSockets(const fs::path& folder)
{
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator(folder, failed)) {
        if (entry.is_socket(failed))
            return true;
    }
    return false;
}

/// An agent that gpg started for a home in the folder removes its sockets as it ends, under the feet of a removal;
/// so it is stopped first, and awaited.
void stopAgentOf(const fs::path& home)
{
    using namespace std::chrono_literals;
    if (!fs::is_directory(home))
        return;
    std::system(("gpgconf --homedir '" + home.string() + "' --kill all >/dev/null 2>&1").c_str());
    // Waits at most 1000 times 10 ms, about ten seconds, and then lets the removal go ahead
    // anyway.
    for (int wait = 0; wait < 1000 && holdsSockets(home); ++wait)
        std::this_thread::sleep_for(10ms);
}

} // namespace

TempFolder::~TempFolder()
{
    stopAgentOf(fs::path(m_path) / "gpg-home");
    std::error_code failed;
    fs::remove_all(m_path, failed);
    if (failed)
        ADD_FAILURE() << "cannot remove " << m_path << ": " << failed.message();
}

std::string TempFolder::path(std::string_view name) const
{
    return name.empty() ? m_path : m_path + '/' + std::string(name);
}

void TempFolder::write(std::string_view name, std::string_view data) const
{
    const fs::path file = path(name);
    fs::create_directories(file.parent_path());
    EXPECT_TRUE(std::ofstream(file, std::ios::binary) << data << std::flush) << "cannot write " << file;
}

std::string TempFolder::read(std::string_view name) const
{
    const std::ifstream file(path(name), std::ios::binary);
    EXPECT_TRUE(file) << "cannot read " << path(name);
    std::ostringstream data;
    data << file.rdbuf();
    return std::move(data).str();
}

bool TempFolder::exists(std::string_view name) const
{
    return fs::exists(fs::symlink_status(path(name)));
}

int TempFolder::countUnnamedOpenFiles(std::string_view name) const
{
    // The closing slash keeps a sibling such as "logs2" from counting as part of "logs".
    const std::string prefix = path(name) + '/';
    int count = 0;
    for (const auto& link : fs::directory_iterator("/proc/self/fd")) {
        // A descriptor whose link cannot be read gives an empty target, which matches nothing.
        std::error_code failed;
        const std::string target = fs::read_symlink(link, failed).string();
        // For the prefix "/tmp/d/", the target "/tmp/d/x (deleted)" counts, but "/tmp/d/sub/x
        // (deleted)" does not, since a further slash follows the prefix.
        count += target.starts_with(prefix) && target.ends_with(" (deleted)") &&
                 target.find('/', prefix.size()) == std::string::npos;
    }
    return count;
}

bool TempFolder::reachableAsAnotherUser() const
{
    if (geteuid() != 0)
        return true;
    // The tests give the folder itself to that user.
    for (fs::path folder = fs::path(m_path).parent_path();; folder = folder.parent_path()) {
        struct stat status {};
        // Search permission for others is needed on each folder from the parent up to the root;
        // one without it closes the way.
        if (stat(folder.c_str(), &status) != 0 || !(status.st_mode & S_IXOTH))
            return false;
        if (folder == folder.root_path())
            return true;
    }
}

void TempFolder::makeGpgHome() const
{
    run("mkdir -m 700 gpg-home && echo \"log-file $PWD/gpg.log\" > gpg-home/gpg-agent.conf");
}

std::string TempFolder::run(const std::string& command) const
{
    return run(command, {});
}

std::string TempFolder::run(const std::string& command, std::string_view log) const
{
    // The braces make the redirection cover all of the command, and the line breaks keep a comment
    // at its end from swallowing the closing brace.
    const std::string script = log.empty() ? command : "{\n" + command + "\n} 2>>'" + std::string(log) + "'";
    FILE* pipe = popen(("cd '" + m_path + "' || exit\n" + script).c_str(), "re");
    if (!pipe)
        throw std::system_error(errno, std::generic_category(), command);
    std::string output;
    char block[BUFSIZ];
    // The output is drained before pclose(), which waits for the shell: a shell blocked on a full
    // pipe would never end.
    while (const std::size_t size = std::fread(block, 1, sizeof block, pipe))
        output.append(block, size);
    const int status = pclose(pipe);
    if (status == 0)
        return output;
    std::string said;
    if (!log.empty()) {
        std::ifstream file(path(log), std::ios::binary);
        std::ostringstream data;
        data << file.rdbuf();
        said = std::move(data).str();
        // Keeps only the last BUFSIZ bytes, or the whole log if it is shorter.
        said = "\n" + std::string(log) + " ends with:\n" +
               said.substr(said.size() - std::min<size_t>(said.size(), BUFSIZ));
    }
    ADD_FAILURE() << command << '\n'
                  << (WIFEXITED(status) ? "ended with status " + std::to_string(WEXITSTATUS(status))
                                        : "ended by signal " + std::to_string(WTERMSIG(status)))
                  << '\n'
                  << output.substr(0, BUFSIZ) << said;
    return output;
}
