#include "VXCertTool/CertToolPass.h"
#include "VXCertTool/Commands.h"
#include "VXCertTool/Console.h"
#include "VXCertTool/Store.h"
#include "core/TerminalMode.h"

#include <Arcavel/VXLocale.h>
#include <Arcavel/VXSession.h>

#include <algorithm>
#include <cstdio>

using namespace certtool;

namespace {

enum class Database {
    Unused,
    Created,
    Required,
};

constexpr struct Dispatch {
    Command command;
    Database database;
    bool (*run)(VXSession*, const Options&);
} kDispatch[] = {
    {Command::Add, Database::Created, addCerts},       {Command::List, Database::Required, listCerts},
    {Command::Delete, Database::Required, delCerts},   {Command::Export, Database::Required, exportCert},
    {Command::Keys, Database::Required, listKeys},     {Command::View, Database::Unused, viewCerts},
    {Command::Upgrade, Database::Required, upgradeDB},
};

bool run(const Options& options)
{
    if (!options.exportsToStandardOutput())
        banner();
    const Dispatch* row = std::ranges::find(kDispatch, options.command, &Dispatch::command);
    if (row == std::end(kDispatch))
        usage(kBadOption);
    setDatabaseEnvironment(options);
    if (row->database != Database::Unused)
        checkDatabaseFile(options, row->database == Database::Required);

    const VXPtr<VXSession> session = vxCreateSession();
    session->setFlags(VX_SESSION_DEFAULT | VX_SESSION_CRL, 0);
    session->setKeyPasswordListener(vxMake<CertToolPass>(options));
    const bool done = row->run(session, options);
    // What these commands print is what they were run for.
    const bool printsItsWork =
        row->command == Command::List || row->command == Command::Keys || row->command == Command::View;
    if (printsItsWork && hasPrintFailed()) {
        std::fputs("Failed to write the output!\n", stderr);
        return false;
    }
    return done;
}

} // namespace

int main(int argc, char** argv)
{
    vxInitLocale();
    vxStopWithTerminal();
    printInit();
    try {
        return run(parseOptions(std::span(argv, argc).subspan(std::min(argc, 1)))) ? kSucceeded : kFailed;
    } catch (const Exit& exit) {
        return exit.status;
    } catch (...) {
        return kFailed;
    }
}
