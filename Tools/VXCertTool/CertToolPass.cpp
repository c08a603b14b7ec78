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

VXSimpleSecureBuffer askTwice(const std::string& prompt)
{
    while (true) {
        const VXSimpleSecureBuffer first = getHiddenLine(prompt);
        if (first.isEmpty())
            return first;
        printLine("Re-enter passphrase for verification");
        if (const VXSimpleSecureBuffer second = getHiddenLine(prompt); second.isEmpty() || second == first)
            return first;
        printLine("Passphrases don't match!  Please try again");
    }
}

} // namespace

VXSimpleSecureBuffer vxGetPass(const Options& options, VXCSTR name, VXUINT32 request)
{
    const bool isNew = request & VX_PASSWORD_FOR_ENCRYPT;
    const char* given = isNew ? options.passOut : options.passIn;
    VXSimpleSecureBuffer passphrase;
    if (!given) {
        if (options.exportsToStandardOutput())
            printToStandardError();
        passphrase = isNew ? askTwice(promptFor(name, request)) : getHiddenLine(promptFor(name, request));
    }
    passphrase.append(given ? given : "");
    return passphrase;
}

VXUINT32 CertToolPass::onNeedPassword(VXArchiveRootFolder*, const VXStat& stat, VXUINT32 request, VXUINT32, VXUINT32,
                                      VXBuffer& password, VXPtr<VXCertificateStore>*)
{
    password = vxGetPass(m_options, stat.getName(), request);
    return VX_S_OK;
}

} // namespace certtool
