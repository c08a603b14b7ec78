#pragma once

#include "support/TempFolder.h"
#include "support/Testing.h"

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

/// Runs each test inside a fresh folder of its own.
class FolderFixture : public testing::Test {
protected:
    FolderFixture() { std::filesystem::current_path(m_folder.path()); }
    ~FolderFixture() override { std::filesystem::current_path(m_previous); }

    /// The absolute path, free of symbolic links.
    static std::wstring absolute(std::wstring_view name)
    {
        return std::wstring(VXString(std::filesystem::current_path().string()).view()) + L'/' + std::wstring(name);
    }

    static struct stat entry(const char* name)
    {
        struct stat status {};
        EXPECT_EQ(lstat(name, &status), 0) << name;
        return status;
    }

    /// Runs `work` as the ordinary user who owns the folder: root would be refused nothing.
    template <class Work>
    void unprivileged(Work work)
    {
        constexpr uid_t kUser = 54321;
        const uid_t before = geteuid();
        if (before == 0) {
            m_folder.run("chown -R " + std::to_string(kUser) + " .");
            ASSERT_EQ(seteuid(kUser), 0);
        }
        EXPECT_NO_THROW(work());
        ASSERT_EQ(seteuid(before), 0);
        m_folder.run("chmod -R u+rwX .");
    }

    const std::filesystem::path m_previous = std::filesystem::current_path();
    TempFolder m_folder;
};
