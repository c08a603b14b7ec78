#include "certs/tokens/TokenProviders.h"

#include "certs/WholeFile.h"
#include "certs/tokens/TokenModule.h"
#include "certs/tokens/TrustedFile.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXFileException.h>
#include <Arcavel/VXPrivateKey.h>
#include <Arcavel/VXSession.h>

#include <json/json.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <new>
#include <optional>

#include <sys/stat.h>

namespace {

using Modules = std::vector<std::shared_ptr<TokenModule>>;

std::mutex g_lock;
std::optional<Modules> g_modules;
std::vector<VXString> g_refusals;

void refuse(const std::string& path, const std::string& reason)
{
    g_refusals.push_back(VXString(path) + L" (" + VXString(reason) + L")");
}

/// Far more than a list of providers takes: a larger file is damaged, and is not read.
bool isTooLarge(const std::string& path)
{
    constexpr off_t kLargestConfiguration = 1 << 20;
    struct stat status = {};
    return !path.empty() && stat(path.c_str(), &status) == 0 && status.st_size > kLargestConfiguration;
}

/// Empty when there is none. A module runs with the user's rights and sees the PIN, so nobody else may choose it.
VXBuffer readConfiguration(VXSession& session)
{
    VXString userFolder;
    g_pFileSystem->getUserDirectory(userFolder);
    for (const VXString& folder : {userFolder, VXString(session.getPath(VX_SESSION_PATH_PROGRAM_FOLDER))}) {
        if (folder.isEmpty())
            continue;
        const std::string path = vxNarrow(folder + L"/pkcs11.cfg");
        const TrustedFile file = vxCheckTrustedFile(path);
        if (!file.refusal.empty() || isTooLarge(file.resolved)) {
            refuse(path, file.refusal.empty() ? "it is larger than 1 MiB" : file.refusal);
            return {};
        }
        try {
            if (!file.resolved.empty())
                return vxReadWholeFile(VXString(file.resolved));
        } catch (const VXFileException&) {
            // On to the next place.
        }
    }
    return {};
}

/// The message without the name of the function that raised it, on one line.
std::string reasonOf(const VXException& failure)
{
    std::string message = vxNarrow(failure.what());
    message.erase(std::min(message.size(), message.rfind('\n')));
    for (std::size_t end = message.find('\n'); end != message.npos; end = message.find('\n', end))
        message.replace(end, 1, ": ");
    return message;
}

/// The library raises for a value of another type than asked for. These are the shapes for which it would, so that
/// its exceptions, which belong to another copy of the C++ run-time library, seldom have to cross into this one.
bool canIndex(const Json::Value& value)
{
    return value.isNull() || value.isObject();
}

bool canBeText(const Json::Value& value)
{
    return !value.isArray() && !value.isObject();
}

/// None when the text does not have the expected shape.
std::vector<std::string> modulePaths(const VXBuffer& text)
{
    std::vector<std::string> paths;
    try {
        Json::Value root;
        const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        if (text.isEmpty() || !reader->parse(text.chars(), text.chars() + text.size(), &root, nullptr))
            return {};
        if (!canIndex(root))
            return {};
        for (const Json::Value& provider : root["providers"]) {
            if (!canIndex(provider))
                return {};
            const Json::Value& module = provider["module"];
            if (!canBeText(module))
                return {};
            paths.push_back(module.asString());
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // The parser still raises for a text nested too deeply. It is caught by the standard base of the library's
        // exceptions, because its own would tie the program to the library from the start.
        return {};
    }
    std::erase(paths, "");
    return paths;
}

Modules loadModules(VXSession& session)
{
    Modules modules;
    for (const std::string& path : modulePaths(readConfiguration(session))) {
        // One configuration may serve machines with different modules installed.
        const TrustedFile file = vxCheckTrustedFile(path);
        if (!file.refusal.empty())
            refuse(path, file.refusal);
        if (file.resolved.empty())
            continue;
        try {
            modules.push_back(std::make_shared<TokenModule>(file.resolved));
        } catch (const VXException& failure) {
            refuse(path, "it cannot serve as a token module: " + reasonOf(failure));
        }
    }
    return modules;
}

} // namespace

Modules vxGetTokenModules(VXSession& session)
{
    const std::scoped_lock guard(g_lock);
    if (!g_modules) {
        g_refusals.clear();
        g_modules = loadModules(session);
    }
    return *g_modules;
}

std::vector<VXString> vxGetRefusedPKCS11()
{
    const std::scoped_lock guard(g_lock);
    return g_refusals;
}

VXBOOL vxIsEnabledPKCS11(VXSession* session)
{
    return session && !vxGetTokenModules(*session).empty();
}

void vxReleasePKCS11()
{
    const std::scoped_lock guard(g_lock);
    g_modules.reset();
    g_refusals.clear();
}
