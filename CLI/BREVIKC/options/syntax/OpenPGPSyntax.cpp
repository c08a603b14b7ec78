#include "BREVIKC/options/syntax/OpenPGPSyntax.h"

#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/Configuration.h"
#include "BREVIKC/options/ProcessOption.h"
#include "BREVIKC/options/ZipOptions.h"

#include <algorithm>

namespace {

constexpr std::size_t kMaxUserIdLength = 1024;

/// With these, the output would not be protected as it was meant to be.
constexpr MessageId kFatalWarnings[] = {WARN_EMPTY_PASSPHRASE, WARN_CERTIFICATE_NOT_FOUND, WARN_NO_RECIPIENTS};

} // namespace

std::vector<std::string> OpenPGPSyntax::getMaskedArguments() const
{
    std::vector<std::string> texts(m_arguments.begin(), m_arguments.end());
    for (const std::size_t index : m_secretIndexes)
        texts[index] = kSecretMask;
    return texts;
}

void OpenPGPSyntax::request(OptionId id, std::string text, const char* value)
{
    m_requests.push_back({id, std::move(text), value ? std::optional<std::string>(value) : std::nullopt});
}

void OpenPGPSyntax::refuse(MessageId error, std::string text)
{
    m_requests.push_back({CMD_NONE, std::move(text), std::nullopt, error});
}

const char* OpenPGPSyntax::takeValue(std::size_t& index, bool isSecret)
{
    if (index + 1 == m_arguments.size()) {
        refuse(ERR_MISSING_SUB_OPTION, m_arguments[index]);
        return nullptr;
    }
    ++index;
    if (isSecret)
        m_secretIndexes.push_back(index);
    return m_arguments[index];
}

bool OpenPGPSyntax::isRequested(OptionId id) const
{
    return std::ranges::find(m_requests, id, &Request::id) != m_requests.end();
}

OptionId OpenPGPSyntax::getRequestedCommand(OptionId otherwise) const
{
    const auto last = std::find_if(m_requests.rbegin(), m_requests.rend(),
                                   [](const Request& each) { return each.id != CMD_NONE && each.id <= kLastCommand; });
    return last == m_requests.rend() ? otherwise : last->id;
}

void OpenPGPSyntax::applyRequests(OptionId command)
{
    for (const MessageId warning : kFatalWarnings)
        vx_qi<VXCLIWarnData>(m_options.optionData)->setWarning(VX_WARN_ERROR, warning - kWarningBase, true);

    processOption(m_options, command);
    loadInternalOptions(m_options);
    for (const Request& each : m_requests) {
        if (each.error != 0)
            reportError(each.error, VXString(each.text));
        else if (each.id > kLastCommand)
            apply(each.id, each.text, each.value ? each.value->c_str() : nullptr);
    }
}

void OpenPGPSyntax::apply(OptionId id, const std::string& text, const char* value)
{
    if (const VXUINT32 status = processOption(m_options, id, value))
        reportError(status, VXString(text));
}

void OpenPGPSyntax::askForRecipient()
{
    const std::string userId = getInput().getLine(L"Userid? ", kMaxUserIdLength);
    apply(OPT_RECIPIENT, "recipient", userId.empty() ? nullptr : userId.c_str());
}

void OpenPGPSyntax::directArchive()
{
    m_options.archiveExtension = false;
    if (m_output)
        m_options.archiveName = VXString(m_output);
    m_options.stdoutData = m_options.stdinData && !m_output;
}

bool OpenPGPSyntax::sendsDataToStandardOutput() const
{
    return m_output ? outputIsStandardOutput() : m_options.stdinData;
}

bool OpenPGPSyntax::outputIsStandardOutput() const
{
    return m_output && namesStandardOutput(VXString(m_output));
}

void OpenPGPSyntax::renameToOutput()
{
    // "-" is standard output here as it is for a message that is written, and never a file of that name.
    if (outputIsStandardOutput())
        m_options.command = CMD_CONSOLE;
    else if (m_output)
        m_options.renameRules.add(L".*", VXString(m_output), false);
}
