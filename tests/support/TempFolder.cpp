#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TempFolder::TempFolder() : m_path(fs::canonical(fs::temp_directory_path()) / "vxtest-XXXXXX")
{
    if (!mkdtemp(m_path.data()))
        throw std::system_error(errno, std::generic_category(), m_path);
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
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

std::string TempFolder::run(const std::string& command) const
{
    FILE* pipe = popen(("cd '" + m_path + "' || exit\n" + command).c_str(), "re");
    if (!pipe)
        throw std::system_error(errno, std::generic_category(), command);
    std::string output;
    char block[BUFSIZ];
    while (const std::size_t size = std::fread(block, 1, sizeof block, pipe))
        output.append(block, size);
    EXPECT_EQ(pclose(pipe), 0) << command << '\n' << output.substr(0, BUFSIZ);
    return output;
}
