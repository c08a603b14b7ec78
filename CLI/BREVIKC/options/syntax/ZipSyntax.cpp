#include "BREVIKC/options/syntax/ZipSyntax.h"

#include "BREVIKC/console/Banner.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/Configuration.h"
#include "BREVIKC/options/OptionTable.h"
#include "BREVIKC/options/ProcessOption.h"
#include "BREVIKC/options/SfxLibrary.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ScopeExit.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXNetwork.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

/// Without a command, the first of these options that was given implies one.
constexpr std::pair<OptionId, OptionId> kImpliedCommands[] = {
    {OPT_COMMENT, CMD_COMMENT}, {OPT_HEADER, CMD_HEADER},     {OPT_SFX, CMD_SFX},
    {OPT_ENCODE, CMD_ENCODE},   {OPT_MAILTO, CMD_MAILTO},     {OPT_FTP, CMD_FTP},
    {OPT_SFTP, CMD_SFTP},       {OPT_LISTFILE, CMD_LISTFILE}, {OPT_SIGN, CMD_SIGN},
};

/// The commands that use none of the user's own certificates.
constexpr std::array kReadingCommands = {CMD_VIEW, CMD_TEST, CMD_EXTRACT, CMD_CONSOLE, CMD_VERIFYENCRYPTION};

/// Hides what stands between the first ":" and the last "@": a password may itself hold either character.
std::string maskLogin(const std::string& value, bool withAccount)
{
    const std::size_t colon = value.find(':');
    const std::size_t at = value.rfind('@');
    if (at == value.npos || colon > at)
        return value;
    const bool hasAccount = withAccount && value.find(':', colon + 1) < at;
    return value.substr(0, colon + 1) + kSecretMask + (hasAccount ? std::string(":") + kSecretMask : "") +
           value.substr(at);
}

std::string maskValue(OptionId option, const std::string& value)
{
    switch (option) {
    case OPT_PASSWORD:
    case OPT_KEYPASSPHRASE:
        return kSecretMask;
    case OPT_FTP:
    case OPT_SFTP:
        return maskLogin(value, true);
    case OPT_KEYSERVER:
    case OPT_LDAP:
    case OPT_MAILSERVER:
    case OPT_TS:
        return maskLogin(value, false);
    case OPT_SNMPTRAPHOST:
        return value.find('@') == value.npos ? value : kSecretMask + value.substr(value.rfind('@'));
    default:
        return value;
    }
}

bool namesFolder(const VXString& name)
{
    return name.endsWith(L'/') || g_pFileSystem->isFolder(name);
}

} // namespace

const char* ZipSyntax::Argument::value() const
{
    const char* equals = std::strchr(text + 1, '=');
    return equals && equals[1] ? equals + 1 : nullptr;
}

std::string ZipSyntax::Argument::maskedText() const
{
    if (!isOption() || !value())
        return text;
    return std::string(text, value()) + maskValue(withoutNegation(id), value());
}

ZipSyntax::ZipSyntax(ZipOptions& options, Arguments arguments) : m_options(options)
{
    for (const char* text : arguments)
        m_arguments.push_back({text});
}

std::vector<std::string> ZipSyntax::getMaskedArguments() const
{
    std::vector<std::string> texts;
    for (const Argument& argument : m_arguments)
        texts.push_back(argument.maskedText());
    return texts;
}

VXUINT32 ZipSyntax::recognise(Argument& argument)
{
    const std::string_view text = argument.text;
    if (text.size() < 2 || text.front() != m_options.optionChar)
        return 0;

    const VXUINT32 status = searchOption(text.substr(1), argument.id, &argument.kinds);
    if (status == 0)
        m_options.setOptionSpecified(argument.id);
    else if (status == ERR_SUB_OPTION_TOO_LONG) // The message must know whether it is about to show a secret.
        searchOption(text.substr(1, text.find('=', 1)), argument.id);
    return status;
}

VXUINT32 ZipSyntax::process(Argument& argument)
{
    return std::exchange(argument.processed, true) ? 0 : processOption(m_options, argument.id, argument.value());
}

void ZipSyntax::failIf(VXUINT32 status, const Argument& argument)
{
    if (status == 0)
        return;
    printBanner();
    VXString shown(argument.maskedText().substr(1));
    if (status == ERR_AMBIGUOUS_OPTION) {
        // The name may begin several, or else the value, where it names an option, as for Help.
        OptionId id = CMD_NONE;
        const bool isNameAmbiguous = searchOption(argument.text + 1, id) == ERR_AMBIGUOUS_OPTION;
        if (const char* ambiguous = isNameAmbiguous ? argument.text + 1 : argument.value())
            shown += L" (" + listOptionsBeginning(ambiguous) + L")";
    }
    reportError(status, shown);
}

void ZipSyntax::processKind(VXUINT32 kind)
{
    for (Argument& argument : m_arguments) {
        if (argument.kinds & kind)
            failIf(process(argument), argument);
    }
}

void ZipSyntax::preParse()
{
    runFirstPass();
    loadConfigurationFiles();
    runSecondPass();
}

/// Each argument is recognised only when those before it have acted, since one may change the option character.
void ZipSyntax::runFirstPass()
{
    for (Argument& argument : m_arguments) {
        VXUINT32 status = recognise(argument);
        if (status == 0 && (argument.kinds & KIND_PASS_1))
            status = process(argument);
        if (status != 0)
            loadConfiguration(m_options); // It says where the error is to be reported.
        failIf(status, argument);
    }
}

void ZipSyntax::loadConfigurationFiles()
{
    const char givenOptionChar = m_options.optionChar;
    loadConfiguration(m_options);
    for (Argument& argument : m_arguments) {
        if (argument.id == OPT_ALTCONFIG)
            failIf(process(argument), argument);
    }

    if (m_options.isOptionMentioned(OPT_OPTIONCHAR)) {
        m_options.optionChar = givenOptionChar;
    } else if (m_options.optionChar != givenOptionChar) {
        for (Argument& argument : m_arguments) {
            if (argument.isName())
                failIf(recognise(argument), argument);
        }
        processKind(KIND_PASS_1);
    }
    if (m_options.isOptionMentioned(OPT_OPTIONCHAR))
        m_options.optionData->setChar(VX_CHAR_OPTION, static_cast<VXBYTE>(m_options.optionChar));
}

/// What will most likely turn out to be the archive's name; "" when there is nothing.
const char* ZipSyntax::findArchiveArgument() const
{
    const auto found = std::ranges::find_if(
        m_arguments, [this](const Argument& each) { return each.isName() && *each.text != m_options.listChar; });
    return found == m_arguments.end() ? "" : found->text;
}

/// Nothing may go to standard output before a self-extractor that the sfx command writes there. That command is the one
/// that no command is given for; an ADD with SFX makes the archive itself one.
bool ZipSyntax::sendsSfxToStandardOutput() const
{
    const auto isCommand = [](const Argument& each) { return (each.kinds & KIND_COMMAND) != 0; };
    const auto namesOutput = [](const Argument& each) {
        return each.id == OPT_NAMESFX && each.value() && namesStandardOutput(VXString(each.value()));
    };
    return std::ranges::none_of(m_arguments, isCommand) && std::ranges::any_of(m_arguments, namesOutput);
}

void ZipSyntax::runSecondPass()
{
    const VXString archive(findArchiveArgument());
    const bool adds = m_options.isOptionSpecified(CMD_ADD);
    const bool nameTellsType =
        !m_options.isOptionSpecified(OPT_ARCHIVEEACH) && !m_options.isOptionSpecified(OPT_ARCHIVETYPE);
    if (adds && nameTellsType && !archive.isEmpty() && vxDetectArchiveFileExt(archive) == VX_ARCHIVE_TYPE_OPENPGP)
        m_options.archiveType = VX_ARCHIVE_TYPE_OPENPGP;

    processKind(KIND_PASS_2);
    if (archive == L"-" && !adds)
        m_options.giveInputToArchive();
    else if ((adds && (archive == L"-" || namesStandardOutput(archive))) || sendsSfxToStandardOutput())
        m_options.setDisplayMask(0, DISPLAY_NORMAL);

    VXUINT32 kinds = 0;
    for (const Argument& argument : m_arguments)
        kinds |= argument.kinds;
    vxSetNetworkTimeout(m_options.getOptInt32(VX_OPT_TIMEOUT));
    m_options.optionData->initOptions(nullptr, nullptr, 0);
    if ((kinds & KIND_CERTIFICATE) || m_options.isOptOn(VX_OPT_EXTRACT_CHECK_CRL))
        chooseOwnCertificates();
    m_options.sfxLibraryWanted = (kinds & KIND_SFX) != 0;
}

/// The defaults among the user's own certificates are settled in every run, but a responder is asked about them only by
/// a run that may use one: one that writes an archive and signs it or encrypts it for recipients. Asking in any other
/// would delay it, and tell the responder of certificates that it never uses.
void ZipSyntax::chooseOwnCertificates()
{
    VXSession& session = *m_options.session;
    const VXUINT32 responders = session.getFlags() & VX_SESSION_OCSP;
    const bool mayUseOwn = m_options.isSigning() || m_options.isOptOn(m_options.profileIds().toRecipients);
    if (onlyReads() || !mayUseOwn)
        session.setFlags(0, responders);
    const ScopeExit restore([&] { session.setFlags(responders, 0); });
    m_options.optionData->verifyCertificates();
}

void ZipSyntax::parse()
{
    processKind(KIND_COMMAND);
    deriveCommand();
    loadInternalOptions(m_options);

    VXString pendingFolder;
    for (Argument& argument : m_arguments) {
        if (argument.isOption())
            failIf(process(argument), argument);
        else if (argument.isName())
            takeName(argument.text, pendingFolder);
    }

    if (m_options.isCommand({CMD_EXTRACT, CMD_TEST}))
        m_options.extractDestination = pendingFolder;
    else if (!pendingFolder.isEmpty())
        m_options.fileSpecs.push_back(pendingFolder);
    if (m_options.isOptionSpecified(OPT_LISTFILE))
        settleListFileArchive();
}

void ZipSyntax::deriveCommand()
{
    if (m_options.command == CMD_NONE)
        m_options.command = impliedCommand();
}

OptionId ZipSyntax::impliedCommand() const
{
    const auto implied = std::ranges::find_if(
        kImpliedCommands, [this](const auto& row) { return m_options.isOptionSpecified(row.first); });
    return implied == std::end(kImpliedCommands) ? CMD_VIEW : implied->second;
}

/// Known before the commands are processed: every command given, or else the one implied, reads an archive and writes
/// none.
bool ZipSyntax::onlyReads() const
{
    const auto reads = [](OptionId command) {
        return std::ranges::find(kReadingCommands, command) != kReadingCommands.end();
    };
    const auto isCommand = [](const Argument& each) { return (each.kinds & KIND_COMMAND) != 0; };
    if (std::ranges::none_of(m_arguments, isCommand))
        return reads(impliedCommand());
    return std::ranges::all_of(m_arguments, [&](const Argument& each) { return !isCommand(each) || reads(each.id); });
}

/// The first name is the archive's. The first folder after it is held back: it may be where to extract to.
void ZipSyntax::takeName(const char* name, VXString& pendingFolder)
{
    VXString wideName(name);
    const bool isStandardStream = wideName == L"-";
    if (!isStandardStream && *name == m_options.listChar)
        processOption(m_options, OPT_INCLUDE, name);
    else if (!m_options.archiveEach && m_options.archiveName.isEmpty())
        m_options.archiveName = std::move(wideName);
    else if (!m_options.archiveEach && !isStandardStream && pendingFolder.isEmpty() && namesFolder(wideName))
        pendingFolder = std::move(wideName);
    else
        m_options.fileSpecs.push_back(std::move(wideName));
}

/// ListFile needs no archive, so a first name whose extension is no archive's is one of the files.
void ZipSyntax::settleListFileArchive()
{
    const std::wstring_view name = m_options.archiveName.view();
    const std::size_t dot = name.find_last_of(L"./\\");
    if (dot == name.npos || name[dot] != L'.')
        return;
    m_options.archiveType = vxDetectArchiveFileExt(m_options.archiveName);
    if (m_options.archiveType == VX_ARCHIVE_TYPE_UNKNOWN)
        m_options.fileSpecs.push_back(std::exchange(m_options.archiveName, {}));
}
