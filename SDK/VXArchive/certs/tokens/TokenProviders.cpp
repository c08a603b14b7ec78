#include "certs/tokens/TokenProviders.h"

#include "certs/WholeFile.h"
#include "certs/tokens/TokenModule.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXFileException.h>
#include <Arcavel/VXPrivateKey.h>
#include <Arcavel/VXSession.h>

#include <json/json.h>

#include <mutex>
#include <optional>

namespace {

using Modules = std::vector<std::shared_ptr<TokenModule>>;

std::mutex g_lock;
std::optional<Modules> g_modules;

/// Empty when there is none.
VXBuffer readConfiguration(VXSession& session)
{
    VXString userFolder;
    g_pFileSystem->getUserDirectory(userFolder);
    for (const VXString& folder : {userFolder, VXString(session.getPath(VX_SESSION_PATH_PROGRAM_FOLDER))}) {
        try {
            if (!folder.isEmpty())
                return vxReadWholeFile(folder + L"/pkcs11.cfg");
        } catch (const VXFileException&) {
            // On to the next place.
        }
    }
    return {};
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
        for (const Json::Value& provider : root["providers"])
            paths.push_back(provider["module"].asString());
    } catch (const Json::Exception&) {
        return {};
    }
    std::erase(paths, "");
    return paths;
}

Modules loadModules(VXSession& session)
{
    Modules modules;
    for (const std::string& path : modulePaths(readConfiguration(session))) {
        try {
            modules.push_back(std::make_shared<TokenModule>(path));
        } catch (const VXException&) {
            // One configuration may serve machines with different modules installed.
        }
    }
    return modules;
}

} // namespace

Modules vxGetTokenModules(VXSession& session)
{
    const std::scoped_lock guard(g_lock);
    if (!g_modules)
        g_modules = loadModules(session);
    return *g_modules;
}

VXBOOL vxIsEnabledPKCS11(VXSession* session)
{
    return session && !vxGetTokenModules(*session).empty();
}

void vxReleasePKCS11()
{
    const std::scoped_lock guard(g_lock);
    g_modules.reset();
}
