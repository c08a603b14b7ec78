#include "BREVIKC/options/syntax/EbsSyntax.h"

#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/CommandLine.h"
#include "BREVIKC/options/Configuration.h"
#include "BREVIKC/options/KeywordSearch.h"
#include "BREVIKC/options/ZipOptions.h"

#include <Arcavel/VXFileSearch.h>

#include <algorithm>

namespace {

enum class Takes {
    nothing,
    value,
    secret
};

struct EbsOption {
    std::string_view longName;
    std::string_view shortName;
    OptionId id;
    Takes takes = Takes::nothing;
};

constexpr EbsOption kOptions[] = {
    {"--armor", "-a", OPT_ENCODE},
    {"--authenticate", "", OPT_AUTHENTICATE},
    {"--cipher-algo", "", OPT_CRYPTALGORITHM, Takes::value},
    {"--conventional", "-c", OPT_PASSWORD},
    {"--conventional-passphrase", "", OPT_PASSWORD, Takes::secret},
    {"--decrypt", "-d", CMD_EXTRACT},
    {"--discard-paths", "", OPT_DIRECTORIES},
    {"--dry-run", "-n", OPT_PREVIEW},
    {"--encrypt", "-e", CMD_ADD},
    {"--force", "", OPT_SILENT},
    {"--help", "-h", CMD_HELP},
    {"--output", "-o", OPT_OUTPUT, Takes::value},
    {"--overwrite", "-ow", OPT_OVERWRITE},
    {"--passphrase", "-z", OPT_KEYPASSPHRASE, Takes::secret},
    {"--preserve-name", "", OPT_USEPGPNAME},
    {"--sign", "-s", OPT_SIGN},
    {"--sign-with", "", OPT_CERTIFICATE, Takes::value},
    {"--signed-by", "", OPT_VERIFYSIGNER, Takes::value},
    {"--text", "-t", OPT_TRANSLATE},
    {"--user", "-u", OPT_RECIPIENT, Takes::value},
    {"--version", "", CMD_VERSION},
    {"--quiet", "-q", OPT_SILENT},
    {"--wipe", "-w", OPT_SHRED},
};

constexpr std::pair<std::string_view, const char*> kCiphers[] = {
    {"3DES", "3des"},      {"AES", "aes,128"},    {"AES192", "aes,192"},
    {"AES256", "aes,256"}, {"CAST5", "cast,128"}, {"IDEA", "idea"},
};

const EbsOption* lookupEBSOption(std::string_view text)
{
    const auto found = std::ranges::find_if(kOptions, [text](const EbsOption& option) {
        return equalsIgnoreCase(option.longName, text) || equalsIgnoreCase(option.shortName, text);
    });
    return found == std::end(kOptions) ? nullptr : found;
}

/// As CryptAlgorithm spells it; null for an unknown cipher.
const char* translateCipher(std::string_view name)
{
    const auto found =
        std::ranges::find_if(kCiphers, [name](const auto& row) { return equalsIgnoreCase(row.first, name); });
    return found == std::end(kCiphers) ? nullptr : found->second;
}

void addMatchingFiles(const VXString& pattern, std::vector<VXString>& names)
{
    const VXFileSearchPtr search = vxCreateFileSearch(nullptr);
    search->setPathStorage(VX_PATH_STORE_NONE);
    const VXUINT32 count = search->find(pattern, 0, nullptr, nullptr);
    if (count == 0)
        reportError(ERR_FILE_NOT_FOUND, pattern);

    // Where the folders are patterns too, only the full path says which of them a file lies in.
    const VXString folder(pattern.view().substr(0, pattern.view().rfind(L'/') + 1));
    for (VXUINT32 index = 0; index < count; ++index) {
        VXString path;
        search->getFileName(index, path);
        names.push_back(hasWildcard(folder) ? path : folder + vxFileNameFindName(path));
    }
}

} // namespace

void EbsSyntax::preParse()
{
    m_options.archiveType = VX_ARCHIVE_TYPE_OPENPGP;
    loadConfiguration(m_options);

    for (std::size_t index = 0; index < m_arguments.size(); ++index) {
        const std::string_view argument = m_arguments[index];
        if (argument == "-")
            m_options.stdinData = true;
        else if (argument.starts_with('-'))
            translateOption(index);
        else
            m_names.push_back(m_arguments[index]);
    }

    if (getCommand() == CMD_ADD && m_names.empty())
        m_options.stdinData = true;
    if (isRequested(OPT_SILENT) || (sendsDataToStandardOutput() && !m_help))
        apply(OPT_SILENT, "-silent");
}

void EbsSyntax::translateOption(std::size_t& index)
{
    const char* text = m_arguments[index];
    const EbsOption* option = lookupEBSOption(text);
    if (!option)
        return refuse(ERR_UNKNOWN_OPTION, text);

    const char* value = nullptr;
    if (option->takes != Takes::nothing && !(value = takeValue(index, option->takes == Takes::secret)))
        return;

    switch (option->id) {
    case CMD_HELP:
        m_help = true;
        break;
    case OPT_OUTPUT:
        m_output = value;
        break;
    case OPT_DIRECTORIES:
        request(OPT_DIRECTORIES, text, "none");
        break;
    case OPT_CRYPTALGORITHM:
        if (const char* cipher = translateCipher(value))
            request(OPT_CRYPTALGORITHM, text, cipher);
        else
            refuse(ERR_UNKNOWN_SUB_OPTION, text);
        break;
    case OPT_SHRED:
        request(OPT_MOVE, "-move");
        [[fallthrough]];
    default:
        request(option->id, text, value);
    }
}

OptionId EbsSyntax::getCommand() const
{
    return m_help ? CMD_HELP : getRequestedCommand(isRequested(OPT_SIGN) ? CMD_ADD : CMD_EXTRACT);
}

void EbsSyntax::parse()
{
    applyRequests(getCommand());
    if (m_options.command == CMD_HELP)
        m_options.helpOption = isRequested(OPT_SIGN) ? OPT_SIGN : getRequestedCommand(CMD_NONE);
    else if (m_options.command == CMD_ADD)
        prepareEncrypting();
    else if (m_options.command == CMD_EXTRACT)
        prepareDecrypting();
}

void EbsSyntax::prepareEncrypting()
{
    const bool hasPassphrase = !m_options.password.isEmpty() || m_options.passwordGiven;
    if (isRequested(CMD_ADD) && !hasPassphrase && !isRequested(OPT_RECIPIENT))
        askForRecipient();
    for (const char* name : m_names)
        m_options.fileSpecs.emplace_back(name);
    directArchive();
}

void EbsSyntax::prepareDecrypting()
{
    // One passphrase opens both a secret key and a conventionally encrypted message.
    if (!m_options.keyPassphrase.isEmpty() && (!isRequested(OPT_PASSWORD) || m_options.password.isEmpty()))
        m_options.password = m_options.keyPassphrase;
    m_options.archiveName = L"ebs";

    for (const char* text : m_options.stdinData ? std::vector{"-"} : m_names) {
        if (const VXString name(text); hasWildcard(name))
            addMatchingFiles(name, m_options.fileSpecs);
        else
            m_options.fileSpecs.push_back(name);
    }

    if (m_output && m_options.fileSpecs.size() > 1 && !outputIsStandardOutput())
        m_options.extractDestination = VXString(m_output);
    else
        renameToOutput();
}

const char* vxGetEBSHelp(VXUINT32 id)
{
    switch (id) {
    case CMD_EXTRACT:
        return "Usage: ebs --decrypt [--passphrase <passphrase>] [--preserve-name]\n"
               "[--signed-by <keyid>] [--authenticate] [--force] [--overwrite]\n"
               "[--text] [--output <file>] [filename [...]]\n";
    case CMD_ADD:
        return "Usage: ebs --encrypt --conventional  | --archive | --user <user> [...]\n"
               "[--conventional-passphrase <passphrase>] [--sign [--sign-with <userid>]\n"
               "[--passphrase <passphrase>]] [--text] [--wipe] [--armor]\n"
               "[--force] [--overwrite] [--output <filename>] [file ...]\n";
    case OPT_SIGN:
        return "Usage: ebs --sign [--sign-with] [--passphrase <phrase>] \n"
               "[--output <file>] [--armor] [--force] [--text] filename ...\n";
    case CMD_VERSION:
        return "Usage: ebs --version\n";
    default:
        return "Help for basic commands.\n"
               "Use \"--help\" with the following commands for individual usage.\n\n"
               "--decrypt        Decrypt a previously encrypted OpenPGP file\n"
               "--encrypt        Create an encrypted OpenPGP file\n"
               "--help           Display command help\n"
               "--sign           Create a cryptographic signature on input data\n"
               "--version        Display program version information\n";
    }
}
