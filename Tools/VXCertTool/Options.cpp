/*
 * Turns the command line into an Options value and ends the run with an Exit when it is not
 * acceptable. parseOptions walks the arguments once, sending options to takeOption and the others
 * to takePositional, then checks the combination and derives the store's spelling and the
 * thumbprint's bytes. Three tables drive the recognition, so a new option is a new row there plus
 * a field or command to receive it. The banner and usage texts are printed here too.
 */
#include "VXCertTool/Options.h"

#include "VXCertTool/Console.h"
#include "VXCertTool/Store.h"

#include <algorithm>
#include <charconv>
#include <strings.h>
#include <unistd.h>
#include <utility>

namespace certtool {

namespace {

/// Each line is marked for what(1).
constexpr std::string_view kVersionLines[] = {
    "@(#)VXCertTool(tm) Version 1.70\r\n",
    "@(#)Copyright the authors of brevikc. All rights reserved.\r\n",
    "@(#)Build Version ($BuildRev: 1093 $)\r\n",
    "@(#)\r\n",
};
// Length of the "@(#)" mark, which banner cuts off; the last version line thus prints as an empty
// one.
constexpr std::size_t kMarkLength = 4;

constexpr std::string_view kUsage = R"(Usage:
vxcerttool -add [-store <store name>] [-database <database file>] [-all]
           [-f <friendly name>] [-passin <passphrase>] [-passout <passphrase>]
           <certfile> [<keyfile>]

vxcerttool -del [-store <store name>] [-database <database file>]
           [-passin <passphrase>] [-crl] [-thumbprint <thumbprint>]
           <certificate name>|<certfile>

vxcerttool -export [-store <store name>] [-database <database file>]
           [-passin <passphrase>] [-passout <passphrase>] [-crl]
           [-thumbprint <thumbprint>] [-pemout] [-all|<certificate name>]
           <output file>

vxcerttool -keys [-database <database file>]

vxcerttool -list [-store <store name>] [-database <database file>] [-v]
           [-pemout] [-passin <passphrase>] [-crl] [-thumbprint <thumbprint>]
           [<certificate name>|<certfile>]

vxcerttool -view [-ca] [-endentity] [-v] [-pemout]
           [-passin <passphrase>] <certfile>

vxcerttool -upgrade -database <database file>

)";

// Names are compared without regard to case, so "-list" finds "-LIST".
constexpr struct CommandOption {
    const char* name;
    Command command;
} kCommands[] = {
    {"-ADD", Command::Add},   {"-DEL", Command::Delete}, {"-EXPORT", Command::Export},   {"-KEYS", Command::Keys},
    {"-LIST", Command::List}, {"-VIEW", Command::View},  {"-UPGRADE", Command::Upgrade},
};

// Each row points to the member that the option sets to true; these options take no value.
constexpr struct FlagOption {
    const char* name;
    bool Options::*flag;
} kFlags[] = {
    {"-ALL", &Options::all},    {"-CA", &Options::authorities},
    {"-CRL", &Options::crl},    {"-ENDENTITY", &Options::endEntities},
    {"-PEMOUT", &Options::pem}, {"-V", &Options::verbose},
};

// `meaning` is the word used for the missing value when the command line ends too early.
constexpr struct ValueOption {
    const char* name;
    const char* Options::*value;
    const char* meaning;
} kValues[] = {
    {"-F", &Options::friendlyName, "friendly name"}, {"-STORE", &Options::store, "store"},
    {"-DATABASE", &Options::database, "database"},   {"-PASSIN", &Options::passIn, "passphrase"},
    {"-PASSOUT", &Options::passOut, "passphrase"},   {"-THUMBPRINT", &Options::thumbprintText, "thumbprint"},
};

/// The row of that name, without regard to case, or null.
template <class Row, std::size_t Size>
const Row* findRow(const Row (&table)[Size], const char* name)
{
    const Row* row = std::ranges::find_if(table, [name](const Row& r) { return strcasecmp(r.name, name) == 0; });
    return row == std::end(table) ? nullptr : row;
}

// The banner comes before the complaint. It prints once per run, so a call of usage afterwards
// does not repeat it.
template <class... Arguments>
void complain(VXCSTR format, const Arguments&... arguments)
{
    banner();
    printFormat(format, arguments...);
}

/// Returns the option when it is one that takes the next argument as its value.
const ValueOption* takeOption(Options& options, const char* argument)
{
    // The row belongs to a static table, so the caller may keep the pointer until the next
    // argument arrives.
    if (const ValueOption* option = findRow(kValues, argument))
        return option;
    if (const FlagOption* option = findRow(kFlags, argument)) {
        options.*option->flag = true;
    } else if (const CommandOption* command = findRow(kCommands, argument)) {
        // The exchange stores the new command and yields the old one. Any second command ends the
        // run, even the same one twice.
        if (std::exchange(options.command, command->command) != Command::None)
            usage(kSecondCommand);
    } else {
        complain(L"Unknown option: %1!t!\n", argument);
        usage(kBadOption);
    }
    return nullptr;
}

void takePositional(Options& options, const char* argument)
{
    // An empty argument takes no place: the next one that is not empty still becomes certFile.
    if (*argument == 0)
        return;
    // Both places are filled, so this would be a third argument.
    if (options.keyFile)
        usage(kBadOption);
    (options.certFile ? options.keyFile : options.certFile) = argument;
}

/// Takes every pair of hexadecimal digits and ignores what lies between them.
VXBuffer decodeThumbprint(std::string_view text)
{
    constexpr int kHexadecimal = 16;
    VXBuffer bytes;
    // "AB:1C" gives AB, skips ":1" and then gives 1C. In "A:BC" the lone A is dropped, because a
    // pair must be adjacent.
    for (std::size_t at = 0; at + 2 <= text.size(); ++at) {
        VXBYTE byte = 0;
        // The parse must have consumed both characters; it stops early at anything that is no
        // hexadecimal digit.
        if (std::from_chars(text.data() + at, text.data() + at + 2, byte, kHexadecimal).ptr == text.data() + at + 2) {
            bytes.appendData(&byte, 1);
            // Together with the loop's own step this moves past both digits of the pair.
            ++at;
        }
    }
    // A thumbprint without digits must match nothing, which an empty one would not. An empty text raises.
    if (bytes.isEmpty())
        bytes.allocate(static_cast<VXUINT32>(text.size()), true);
    return bytes;
}

void checkCombination(const Options& options)
{
    for (const char* file : {options.certFile, options.keyFile}) {
        // Only -add requires readable files here, since for other commands the argument may be a
        // certificate's name or an output yet to be created. "-" is no file to look for.
        if (options.command == Command::Add && file && !isStandardStream(file) && !vxAccess(file)) {
            complain(L"Cannot open %1!t!\n", file);
            throw Exit{kFailed};
        }
    }
    if (options.command == Command::Export && options.all && options.thumbprintText) {
        complain(L"Cannot specify -THUMBPRINT and -ALL\n");
        throw Exit{kFailed};
    }
}

} // namespace

const char* Options::storeOrDefault() const
{
    return store ? store : kMyStore.name;
}

// False as well when no target was given, because isStandardStream accepts null.
bool Options::exportsToStandardOutput() const
{
    return command == Command::Export && isStandardStream(exportTarget());
}

Options parseOptions(std::span<char* const> arguments)
{
    if (arguments.empty())
        usage(kMissingArgument);

    Options options;
    // The option still waiting for its value, or null.
    const ValueOption* pending = nullptr;
    bool optionsEnded = false;
    for (const char* argument : arguments) {
        // Tested first, so a value may look like an option: "-f -all" makes "-all" the friendly
        // name and does not set the flag. The exchange clears the wait in the same step.
        if (pending)
            options.*std::exchange(pending, nullptr)->value = argument;
        else if (optionsEnded || argument[0] != '-' || isStandardStream(argument))
            takePositional(options, argument);
        else if (argument == std::string_view("--"))
            optionsEnded = true;
        else
            pending = takeOption(options, argument);
    }
    // A trailing "-store" gives "-STORE specified, but no store specified!".
    if (pending) {
        complain(L"%1!t! specified, but no %2!t! specified!\n", pending->name, pending->meaning);
        usage(kMissingArgument);
    }

    checkCombination(options);
    // A known store name in any case is replaced by the table's spelling; another name stays as
    // typed.
    if (const StoreKind* kind = options.store ? findRow(kStoreKinds, options.store) : nullptr)
        options.store = kind->name;
    if (options.thumbprintText)
        options.thumbprint = decodeThumbprint(options.thumbprintText);
    return options;
}

void banner()
{
    static bool printed = false;
    if (std::exchange(printed, true))
        return;
    for (const std::string_view line : kVersionLines)
        print(line.substr(kMarkLength));
}

// Never returns: the status travels in the Exit, so callers need no return after it.
void usage(ExitStatus status)
{
    banner();
    print(kUsage);
    throw Exit{status};
}

bool isStandardStream(const char* name)
{
    return name && name == std::string_view("-");
}

// access checks with the real user's rights, and the answer holds only for the moment of the call.
bool vxAccess(const char* name)
{
    return name && access(name, R_OK) == 0;
}

} // namespace certtool
