/*
 * Answers the engine's request for a private key's passphrase from the settings, and asks the user
 * when a decryption finds none there. What is typed goes into the same setting, so later requests,
 * those for encryption included, find it without another question. A request that is for neither
 * purpose, or that still has no passphrase after the question, is cancelled.
 */
#include "BREVIKC/commands/listeners/CertPassListener.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/ZipOptions.h"

namespace {

// Each text has exactly one insert, which askForPassphrase fills with the item's name, so a new
// case needs the same one.
VXCSTR describeSubject(VXUINT32 subject)
{
    switch (subject) {
    case VX_PASSWORD_SUBJECT_FILE:
        return L"\nDecrypting file: %1!s!\n";
    case VX_PASSWORD_SUBJECT_KEY:
        return L"\nDecrypting private key for: %1!s!\n";
    case VX_PASSWORD_SUBJECT_KEY_FILE:
        return L"\nDecrypting private key in file: %1!s!\n";
    case VX_PASSWORD_SUBJECT_PGP_KEY:
        return L"\nDecrypting OpenPGP private key for: %1!s!\n";
    case VX_PASSWORD_SUBJECT_PGP_KEY_FILE:
        return L"\nDecrypting OpenPGP private key in file: %1!s!\n";
    default:
        return L"\nDecrypting: %1!s!\n";
    }
}

} // namespace

VXUINT32 CertPassListener::onNeedPassword(VXArchiveRootFolder*, const VXStat& stat, VXUINT32 request, VXUINT32,
                                          VXUINT32, VXBuffer& password, VXPtr<VXCertificateStore>*)
{
    return answerEngine([&] {
        if ((request & VX_PASSWORD_FOR_DECRYPT) && m_options.keyPassphrase.isEmpty())
            askForPassphrase(stat.getName(), request & VX_PASSWORD_SUBJECT_MASK);
        // The setting is tested again because the question may have brought back nothing.
        if (!(request & (VX_PASSWORD_FOR_DECRYPT | VX_PASSWORD_FOR_ENCRYPT)) || m_options.keyPassphrase.isEmpty())
            return VX_E_CANCEL;
        password = m_options.keyPassphrase;
        return VX_S_OK;
    });
}

void CertPassListener::askForPassphrase(const VXString& name, VXUINT32 subject)
{
    if (isDisplayed(DISPLAY_DETAIL))
        printFormat(describeSubject(subject), name.isEmpty() ? L" " : name.str());
    // Without a key the archive would be written unsigned, which is not what was asked for: the run ends here.
    if (m_options.isModifyCommand() && !(m_options.displayMask & DISPLAY_INPUT))
        reportError(ERR_INPUT_NOT_ALLOWED);
    m_options.keyPassphrase = getInput().getPassword(false);
}
