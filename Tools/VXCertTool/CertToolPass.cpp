#include "VXCertTool/CertToolPass.h"

#include "VXCertTool/Console.h"
#include "VXCertTool/Input.h"

#include <Arcavel/VXStat.h>

namespace certtool {

namespace {

std::string promptFor(VXCSTR name, VXUINT32 request)
{
    const bool isNew = request & VX_PASSWORD_FOR_ENCRYPT;
    std::string prompt = isNew ? "Please enter a new passphrase for " : "Please enter the passphrase for ";
    std::string subject = vxNarrow(name);
    if (request & VX_PASSWORD_SUBJECT_FILE) {
        prompt += !isNew && (request & VX_PASSWORD_SUBJECT_KEY) ? "your private key in the file " : "the file ";
    } else {
        prompt += isNew ? "the private key for " : "your private key for ";
        if (subject.empty())
            subject = "your certificate";
    }
    return prompt + subject + ": ";
}

std::optional<VXSimpleSecureBuffer> askTwice(const std::string& prompt)
{
    while (true) {
        const std::optional<VXSimpleSecureBuffer> first = getHiddenLine(prompt);
        if (!first)
            return first;
        // Enter alone would store the key open to anyone who has the file; one stray key press must not do that.
        if (first->isEmpty())
            printLine("The passphrase is empty: the key will be stored unprotected");
        printLine("Re-enter passphrase for verification");
        // A confirmation that is empty or never comes confirms nothing: a key sealed with a mistyped passphrase would
        // be lost.
        const std::optional<VXSimpleSecureBuffer> second = getHiddenLine(prompt);
        if (!second)
            return second;
        if (*second == *first)
            return first;
        printLine("Passphrases don't match!  Please try again");
    }
}

} // namespace

std::optional<VXSimpleSecureBuffer> vxGetPass(const Options& options, VXCSTR name, VXUINT32 request)
{
    const bool isNew = request & VX_PASSWORD_FOR_ENCRYPT;
    const char* given = isNew ? options.passOut : options.passIn;
    VXSimpleSecureBuffer passphrase;
    if (!given) {
        if (options.exportsToStandardOutput())
            printToStandardError();
        const std::string prompt = promptFor(name, request);
        std::optional<VXSimpleSecureBuffer> typed = isNew ? askTwice(prompt) : getHiddenLine(prompt);
        // An old passphrase that cannot be read is tried as an empty one, which only opens what has none.
        if (!typed && isNew) {
            printLine("No new passphrase was given");
            return std::nullopt;
        }
        passphrase = std::move(typed).value_or(VXSimpleSecureBuffer());
    }
    passphrase.append(given ? given : "");
    return passphrase;
}

VXUINT32 CertToolPass::onNeedPassword(VXArchiveRootFolder*, const VXStat& stat, VXUINT32 request, VXUINT32, VXUINT32,
                                      VXBuffer& password, VXPtr<VXCertificateStore>*)
{
    std::optional<VXSimpleSecureBuffer> passphrase = vxGetPass(m_options, stat.getName(), request);
    if (!passphrase)
        return VX_E_CANCEL;
    password = std::move(*passphrase);
    return VX_S_OK;
}

} // namespace certtool
