/*
 * Turns a PGP-style command line into options of the main table. preParse loads the configuration,
 * queues requests and sets flags from the arguments, and then reads the environment; parse lets
 * the requests act and finishes according to whether an archive is made or opened. The arguments
 * must come before the environment, since a passphrase from there counts only when none was typed.
 * Passphrases are kept in order, and their position decides what each one is for.
 */
#include "BREVIKC/options/syntax/PgpSyntax.h"

#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/Configuration.h"
#include "BREVIKC/options/KeywordSearch.h"
#include "BREVIKC/options/ZipOptions.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A letter may have several rows, and translateLetter requests them all: 'w' asks for both
// OPT_MOVE and OPT_SHRED. Letters that only set a flag are handled before this table is searched.
constexpr std::pair<char, OptionId> kLetters[] = {
    {'a', OPT_ENCODE}, {'d', CMD_EXTRACT}, {'e', CMD_ADD},
    {'h', CMD_HELP},   {'?', CMD_HELP},    {'s', OPT_SIGN},
    {'w', OPT_MOVE},   {'w', OPT_SHRED},   {'p', negated(OPT_USEPGPNAME)},
};

constexpr std::string_view kValueLetters = "ouz@";

} // namespace

void PgpSyntax::preParse()
{
    m_options.archiveType = VX_ARCHIVE_TYPE_OPENPGP;
    loadConfiguration(m_options);
    translateArguments();
    readEnvironment();

    m_options.stdinData = m_filter;
    if (sendsDataToStandardOutput() && !isRequested(CMD_HELP))
        apply(OPT_SILENT, "-silent");
}

void PgpSyntax::translateArguments()
{
    // Requested first, so that the letter 'p', which requests the negated option, comes after it.
    request(OPT_USEPGPNAME, "");
    bool clusterSeen = false;
    for (std::size_t index = 0; index < m_arguments.size(); ++index) {
        const char* text = m_arguments[index];
        const std::string_view argument = text;
        if (equalsIgnoreCase(argument, "+force")) {
            request(OPT_OVERWRITE, text, "all");
        } else if (argument.starts_with('-') && !std::exchange(clusterSeen, true)) {
            for (const char letter : argument.substr(1))
                translateLetter(letter);
            // A passphrase that comes too early is an error, but is logged before that is reported.
            if (argument.ends_with('z') && index + 1 < m_arguments.size())
                takeValue(index, true);
        } else if (argument.starts_with('-') && argument.size() == 2) {
            translateValueLetter(index);
        } else if (!m_fileName) {
            m_fileName = text;
        } else {
            request(OPT_RECIPIENT, text, text);
        }
    }
}

void PgpSyntax::translateLetter(char letter)
{
    switch (letter) {
    case 'b':
    case 't':
        m_binary = letter == 'b';
        return;
    case 'c':
        m_conventional = true;
        return;
    case 'f':
        m_filter = true;
        return;
    case 'm':
        m_display = true;
        return;
    }

    bool known = false;
    for (const auto& [each, id] : kLetters) {
        if (each == letter) {
            request(id, {letter});
            known = true;
        }
    }
    if (!known)
        refuse(ERR_UNKNOWN_OPTION, {letter});
}

/// An unknown letter is passed over.
void PgpSyntax::translateValueLetter(std::size_t& index)
{
    const char* text = m_arguments[index];
    const char letter = text[1];
    // Only a letter of kValueLetters moves the index on; what follows an unknown one is read as an
    // argument of its own.
    const char* value = kValueLetters.find(letter) != kValueLetters.npos ? takeValue(index, letter == 'z') : nullptr;
    if (!value)
        return;

    if (letter == 'o')
        m_output = value;
    else if (letter == 'u')
        request(OPT_CERTIFICATE, text, value);
    else if (letter == 'z')
        m_passphrases.push_back(value);
    else
        request(OPT_RECIPIENT, text, (m_options.listChar + std::string(value)).c_str());
}

void PgpSyntax::readEnvironment()
{
    if (const char* folder = std::getenv("PGPPATH")) {
        for (const auto& [option, name] :
             {std::pair(OPT_PGPPUBLICKEY, "/pubring.pgp"), std::pair(OPT_PGPSECRETKEY, "/secring.pgp")}) {
            const std::string ring = folder + std::string(name);
            apply(option, ring, ring.c_str());
        }
    }
    if (const char* folder = std::getenv("TMP"))
        apply(OPT_TEMP, folder, folder);
    // Keeps the environment's own pointer until usePassphrases reads it, so the variable must not
    // change in between.
    if (const char* passphrase = std::getenv("PGPPASS"); passphrase && m_passphrases.empty())
        m_passphrases.push_back(passphrase);
}

OptionId PgpSyntax::getCommand() const
{
    // A command letter wins over this default: "-s" alone adds, "-sd" extracts, and no letter at
    // all extracts.
    return getRequestedCommand(m_conventional || isRequested(OPT_SIGN) ? CMD_ADD : CMD_EXTRACT);
}

void PgpSyntax::parse()
{
    // Help is tested apart, because getCommand goes by the last command letter and would take
    // "-he" as encrypting.
    applyRequests(isRequested(CMD_HELP) ? CMD_HELP : getCommand());
    if (m_options.command == CMD_HELP)
        return;

    usePassphrases();
    if (m_options.command == CMD_ADD)
        prepareEncrypting();
    else
        prepareDecrypting();
}

/// Where a secret key is needed, the first passphrase is the key's.
void PgpSyntax::usePassphrases()
{
    const bool signs = isRequested(OPT_SIGN);
    const bool decrypts = !encrypts() && !signs;
    const auto passphrase = [this](std::size_t index) {
        return index < m_passphrases.size() ? m_passphrases[index] : nullptr;
    };

    // With "-sc" the first passphrase is the key's and the second is the password; with "-c" alone
    // the first is the password. When decrypting, a single one serves as both, and a second, if
    // given, is the password.
    if ((decrypts || signs) && passphrase(0))
        apply(OPT_KEYPASSPHRASE, "", passphrase(0));
    if (decrypts && passphrase(0)) {
        apply(OPT_PASSWORD, "", passphrase(passphrase(1) ? 1 : 0));
    } else if (m_conventional) {
        if (const char* password = passphrase(signs ? 1 : 0))
            apply(OPT_PASSWORD, "", password);
        else
            askForPassword();
    }
}

void PgpSyntax::askForPassword()
{
    VXSimpleSecureBuffer password = getInput().getPassword(true);
    if (password.isEmpty())
        return reportWarning(WARN_EMPTY_PASSPHRASE); // In this syntax, that is an error.
    // The option takes a C string, so a zero byte must end the buffer. Added any earlier, it would
    // make an empty password look filled.
    password.appendData("", 1);
    apply(OPT_PASSWORD, "", password.chars());
}

void PgpSyntax::prepareEncrypting()
{
    // Signing alone also arrives here with CMD_ADD as its command but needs no recipient, hence
    // the test for the letter 'e' itself.
    if (isRequested(CMD_ADD) && !m_conventional && !isRequested(OPT_RECIPIENT))
        askForRecipient();
    m_options.preview = m_display;
    if (m_binary)
        apply(OPT_BINARY, "", "*");

    // An empty list would stand for every file in the folder.
    if (!m_filter && !m_fileName)
        reportError(ERR_NO_FILES_PROCESSED);
    else if (!m_filter)
        m_options.fileSpecs.emplace_back(m_fileName);
    directArchive();
}

void PgpSyntax::prepareDecrypting()
{
    if (m_display || (m_filter && !m_output))
        m_options.command = CMD_CONSOLE;
    if (m_filter)
        m_options.archiveExtension = false;
    // With "-f", standard input is read even if a file name was given.
    m_options.archiveName = VXString(m_filter ? "-" : m_fileName ? m_fileName : "");
    renameToOutput();
}
