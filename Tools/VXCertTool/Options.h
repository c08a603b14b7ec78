#pragma once

#include <Arcavel/VXBuffer.h>

#include <span>
#include <string_view>

namespace certtool {

enum ExitStatus {
    kSucceeded = 0,
    kBadOption = 1,
    kMissingArgument = 3,
    kBadDatabase = 4,
    kSecondCommand = 5,
    kFailed = 6,
};

/// Thrown to end the run.
struct Exit {
    ExitStatus status;
};

enum class Command {
    None,
    Add,
    List,
    Delete,
    Export,
    Keys,
    View,
    Upgrade,
};

/// The command line. Texts point into the arguments, and are null when not given.
struct Options {
    Command command = Command::None;
    /// The first and second argument that is no option: a certificate file or name; a key file or the output.
    const char* certFile = nullptr;
    const char* keyFile = nullptr;
    /// The four known names are spelled as the messages show them.
    const char* store = nullptr;
    const char* database = nullptr;
    const char* friendlyName = nullptr;
    const char* passIn = nullptr;
    const char* passOut = nullptr;
    const char* thumbprintText = nullptr;
    VXBuffer thumbprint;
    bool all = false;
    bool authorities = false;
    bool endEntities = false;
    bool crl = false;
    bool pem = false;
    bool verbose = false;

    const char* storeOrDefault() const;
    const char* exportTarget() const { return all ? certFile : keyFile; }
    bool exportsToStandardOutput() const;
};

/// Returns only for an acceptable command line. `arguments` are those after the program's name.
Options parseOptions(std::span<char* const> arguments);

/// Prints the banner, the first time that it is called.
void banner();
/// Prints the usage text and ends the run.
[[noreturn]] void usage(ExitStatus status);

/// Whether a file name is "-", which stands for standard input or output.
bool isStandardStream(const char* name);
/// Whether there is a name, and its file may be read.
bool vxAccess(const char* name);

} // namespace certtool
