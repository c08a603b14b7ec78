/*
 * Gives the engine the passphrase and the recipient certificates from the settings, asking the
 * user only when a decryption has no passphrase yet. The answer is stored in the settings, where
 * later requests find it. Encryption never prompts.
 */
#include "BREVIKC/commands/listeners/PasswordListener.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ShownText.h"

VXUINT32 PasswordListener::onNeedPassword(VXArchiveRootFolder*, const VXStat& stat, VXUINT32 request, VXUINT32,
                                          VXUINT32 retry, VXBuffer& password, VXPtr<VXCertificateStore>* recipients)
{
    if (g_abort)
        return VX_E_ABORT;
    return answerEngine([&] {
        // There is only one passphrase, so after it has been rejected there is nothing more to try.
        const bool decrypts = (request & VX_PASSWORD_FOR_DECRYPT) && retry == 0;
        const bool encrypts = request & VX_PASSWORD_FOR_ENCRYPT;
        if (decrypts && m_options.password.isEmpty())
            askForPassword(stat.getName());

        // A retry rules out decryption only: a request for both purposes with retry 1 still gets
        // the stored passphrase, for its encrypting half.
        const bool hasPassword = (decrypts || encrypts) && !m_options.password.isEmpty();
        if (hasPassword)
            password = m_options.password;
        if (encrypts && recipients)
            *recipients = collectRecipients();
        // A recipient store makes encryption possible without a passphrase. Contingency keys alone
        // do not: with one such key, no store and no passphrase, the recipients are filled in but
        // the answer is still a cancel.
        return hasPassword || (encrypts && m_options.recipientStore) ? VX_S_OK : VX_E_CANCEL;
    });
}

void PasswordListener::askForPassword(const VXString& itemName)
{
    if (isDisplayed(DISPLAY_DETAIL))
        printFormat(L"\nDecrypting: %1!s!\n", vxShownText(itemName.view()));
    m_options.password = getInput().getPassword(false);
}

VXPtr<VXCertificateStore> PasswordListener::collectRecipients() const
{
    if (!m_options.recipientStore && m_options.contingencyKeyCount == 0)
        return {};
    // A fresh store joins both sources, so the contingency keys are not added to the store in the
    // settings.
    VXCertificateStorePtr store = vxCreateCertificateStore(m_options.session, VX_STORE_MEMORY);
    store->append(m_options.recipientStore);
    if (m_options.contingencyKeyCount != 0)
        store->append(m_options.getContingencyKeyStore());
    return store;
}
