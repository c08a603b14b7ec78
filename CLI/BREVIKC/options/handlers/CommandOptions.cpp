// The commands, and the options that only the commands for recipient groups take.

#include "BREVIKC/options/OptionTable.h"
#include "BREVIKC/options/handlers/Families.h"

namespace {

constexpr Keyword kAddModes[] = {
    {"ALL", VX_ADD_MODE_ALL},
    {"FRESHEN", VX_ADD_MODE_FRESHEN},
    {"UPDATE", VX_ADD_MODE_UPDATE},
};

constexpr Keyword kExtractModes[] = {
    {"ALL", VX_PROCESS_MODE_ALL},
    {"FRESHEN", VX_PROCESS_MODE_FRESHEN},
    {"UPDATE", VX_PROCESS_MODE_UPDATE},
};

constexpr Keyword kConfigurationWords[] = {{"SILENT", true}};

constexpr Keyword kStores[] = {
    {"MY", VX_STORE_ALL_MY},
    {"ADDRESSBOOK", VX_STORE_ALL_ADDRESSBOOK},
    {"CA", VX_STORE_ALL_CA},
    {"ROOT", VX_STORE_ALL_ROOT},
};

constexpr Keyword kDigests[] = {
    {"CRC32", DIGEST_CRC32, "-"},
    {"MD5", DIGEST_MD5, "-"},
    {"SHA1", DIGEST_SHA1, "-"},
    {"SHA256", DIGEST_SHA256, "-"},
    {"SHA384", DIGEST_SHA384, "-"},
    {"SHA512", DIGEST_SHA512, "-"},
    {"ALL", DIGEST_ALL},
    {"NONE", ~DIGEST_ALL},
};

constexpr Keyword kEncryptionKinds[] = {
    {"NONE", VERIFY_ENCRYPTION_NONE, "-"},
    {"TALMEX", VERIFY_ENCRYPTION_TRADITIONAL, "-"},
    {"AEX", VERIFY_ENCRYPTION_AEX, "-"},
    {"PASS", VERIFY_ENCRYPTION_PASSPHRASE, "-"},
    {"PASSPHRASE", VERIFY_ENCRYPTION_PASSPHRASE, "-"},
    {"PASSWORD", VERIFY_ENCRYPTION_PASSPHRASE, "-"},
    {"RECIPIENT", VERIFY_ENCRYPTION_RECIPIENT, "-"},
    {"NOPASS", VERIFY_ENCRYPTION_NO_PASSPHRASE, "-"},
    {"NOPASSPHRASE", VERIFY_ENCRYPTION_NO_PASSPHRASE, "-"},
    {"NOPASSWORD", VERIFY_ENCRYPTION_NO_PASSPHRASE, "-"},
    {"NORECIPIENT", VERIFY_ENCRYPTION_NO_RECIPIENT, "-"},
};

constexpr Keyword kVersionParts[] = {
    {"MAJOR", VERSION_PART_MAJOR},
    {"MINOR", VERSION_PART_MINOR},
    {"STEP", VERSION_PART_STEP},
    {"PRODUCT", VERSION_PART_PRODUCT},
};

constexpr Keyword kViews[] = {
    {"NORMAL", VX_VIEW_NORMAL},
    {"BRIEF", VX_VIEW_BRIEF},
    {"DETAILS", VX_VIEW_DETAIL},
    {"SECURITY", VX_VIEW_SECURITY},
};

VXUINT32 silenceReport(ZipOptions& options, const char* value)
{
    VXUINT32 silent = false;
    const VXUINT32 status = combineKeywords(value, kConfigurationWords, silent);
    options.printSettings = !silent;
    return status;
}

VXUINT32 chooseHelp(ZipOptions& options, const char* value)
{
    return searchOption(value, options.helpOption);
}

VXUINT32 chooseDigests(ZipOptions& options, const char* value)
{
    return combineKeywords(value ? value : "ALL", kDigests, options.digestAlgorithm);
}

VXUINT32 choosePrinter(ZipOptions& options, const char* value)
{
    options.printDevice = VXString(value ? value : "PRN");
    return 0;
}

/// A command, with the handler of its value if it takes one. The last command given wins.
template <OptionId Id, OptionHandler... TakeValue>
constexpr OptionEntry command(OptionHandler undo = nullptr)
{
    return {Id, sequence<assign<&ZipOptions::command, Id>, TakeValue...>, undo};
}

constexpr OptionHandler kTakeExtractMode = ifValue<storeKeyword<VX_OPT_EXTRACT_MODE, kExtractModes>>;
constexpr OptionHandler kTakeGroupText = assignText<&ZipOptions::groupCommandText>;

constexpr OptionEntry kEntries[] = {
    command<CMD_ADD, ifValue<storeKeyword<VX_OPT_ADD_MODE, kAddModes>>>(restore<VX_OPT_ADD_MODE>),
    command<CMD_CONFIGURATION, ifValue<silenceReport>>(),
    command<CMD_CONSOLE>(),
    command<CMD_DEFAULT>(),
    command<CMD_DELETE>(),
    command<CMD_EXTRACT, kTakeExtractMode>(restore<VX_OPT_EXTRACT_MODE>),
    command<CMD_FIX, assignText<&ZipOptions::fixArchiveName>>(),
    command<CMD_GROUPADD, kTakeGroupText>(),
    command<CMD_GROUPDETAIL, kTakeGroupText>(),
    command<CMD_GROUPLIST, kTakeGroupText>(),
    command<CMD_GROUPREMOVE, kTakeGroupText>(),
    command<CMD_HELP, ifValue<chooseHelp>>(),
    command<CMD_LISTCERTIFICATES, assignKeyword<&ZipOptions::listCertificateFlags, kStores, VX_STORE_ALL_MY>>(),
    command<CMD_LISTCRYPTALGORITHMS>(),
    command<CMD_LISTHASHALGORITHMS>(),
    command<CMD_LISTSFXTYPES>(),
    command<CMD_MACHINEINFO>(),
    command<CMD_MESSAGEDIGEST, chooseDigests>(),
    command<CMD_OPENSSLCOPYRIGHT>(),
    command<CMD_PRINT, choosePrinter>(),
    command<CMD_TEST, kTakeExtractMode>(restore<VX_OPT_EXTRACT_MODE>),
    command<CMD_VERIFYENCRYPTION, required<assignBits<&ZipOptions::verifyEncryptionMode, kEncryptionKinds>>>(),
    command<CMD_VERSION, assignKeyword<&ZipOptions::versionPart, kVersionParts, VERSION_PART_MAJOR>>(),
    command<CMD_VIEW, ifValue<storeKeyword<VX_OPT_VIEW, kViews>>>(restore<VX_OPT_VIEW>),

    {OPT_GROUPDESC, assignText<&ZipOptions::groupDescription>},
    {OPT_GROUPFILE, storeText<VX_OPT_GROUP_FILE>, storeText<VX_OPT_GROUP_FILE>},
};

} // namespace

constinit const OptionFamily kCommandOptions = kEntries;
