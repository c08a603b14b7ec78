#pragma once

#include <Arcavel/VXString.h>

#include <string>
#include <string_view>

/// A fresh folder that is removed with everything in it. Names are relative to it.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    /// The absolute path of `name`, or of the folder itself.
    std::string path(std::string_view name = {}) const;
    VXString widePath(std::string_view name = {}) const { return VXString(path(name)); }

    /// Creates or replaces a file, and the folders that lead to it.
    void write(std::string_view name, std::string_view data) const;
    /// Fails the test when there is no such file.
    std::string read(std::string_view name) const;
    /// A dangling link exists too.
    bool exists(std::string_view name) const;
    /// How many files that lay directly in `name` and have lost their names this process still holds open.
    int countUnnamedOpenFiles(std::string_view name = {}) const;

    /// Whether root, who may become another user for a test, would leave that user a way to the folder: a private
    /// TMPDIR, such as one of mode 0700, keeps everyone else out of everything below it.
    bool reachableAsAnotherUser() const;

    /// Makes "gpg-home", a private home for gpg whose agent logs into "gpg.log", where the fixtures add what gpg says.
    void makeGpgHome() const;

    /// Runs a shell command in the folder and returns its standard output. Fails the test unless it succeeds.
    std::string run(const std::string& command) const;
    /// As run(), with what the command says on its standard error added to the file `log` of the folder; a failure
    /// shows the end of that file, where the peer tells why it failed.
    std::string run(const std::string& command, std::string_view log) const;

private:
    std::string m_path;
};
