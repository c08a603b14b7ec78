/*
 * Collects encryption and signature facts while the engine works on an item or an archive, and
 * prints them as lines that begin with an asterisk. setObject stores the facts in a map under the
 * item's pointer, with null standing for the archive; report takes them out again and prints the
 * encryption line first and the signers after it. An item for which nothing was stored is still
 * reported, judged from the item itself.
 */
#include "BREVIKC/console/progress/SecurityReport.h"

#include "BREVIKC/certs/CertificateListing.h"
#include "BREVIKC/console/EncryptionText.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ShownText.h"

#include <Arcavel/VXArchiveItem.h>

namespace {

VXString subjectOf(const VXArchiveItem* item)
{
    return item ? vxShownText(vxView(item->getName())) : VXString(L"Archive");
}

VXCSTR orUnknown(VXCSTR text)
{
    return vxView(text).empty() ? L"Unknown" : text;
}

void reportSignatures(const VXArchiveItem* item, const VXAuthenticationInformation& information)
{
    for (VXUINT32 index = 0; index < information.getSignatureCount(); ++index) {
        VXUINT16 hashAlg = 0;
        const VXCertificatePtr signer = information.getSignature(index, &hashAlg, nullptr);
        // A signature that comes without a certificate is still listed, as signed by "Unknown".
        const VXString name = signer ? vxShownText(signer->text().view()) : VXString();
        printFormat(L"* %1!s! signed by %2!s! using %3!s!\n", subjectOf(item), orUnknown(name),
                    orUnknown(vxGetCryptoAlgName(hashAlg)));
    }
}

} // namespace

SecurityReport::SecurityReport(VX_ARCHIVE_TYPE archiveType)
    : m_archiveType(archiveType), m_enabled(g_pOptions->getOptInt32(VX_OPT_LOG_OPTIONS) & LOG_OPTION_SECURITY)
{}

void SecurityReport::setObject(const VXArchiveItem* item, VXUINT32 objectId, VXObject* object)
{
    if (m_enabled && objectId == VX_IID_ENCRYPTION_INFORMATION)
        m_facts[item].encryption = vx_qi<VXEncryptionInformation>(object);
    if (m_enabled && objectId == VX_IID_AUTHENTICATION_INFORMATION)
        m_facts[item].authentication = vx_qi<VXAuthenticationInformation>(object);
}

void SecurityReport::report(const VXArchiveItem* item, bool encrypting)
{
    if (!m_enabled)
        return;
    // Taking the entry out of the map keeps old facts from being shown for a later item that
    // happens to lie at the same address.
    const auto entry = m_facts.extract(item);
    const Facts facts = entry ? entry.mapped() : Facts();

    printFinishLine();
    reportEncryption(item, facts.encryption.get(), encrypting);
    // The signer of a ZIP directory has a line of its own.
    if (facts.authentication && (item || m_archiveType != VX_ARCHIVE_TYPE_ZIP))
        reportSignatures(item, *facts.authentication);
}

void SecurityReport::reportEncryption(const VXArchiveItem* item, const VXEncryptionInformation* information,
                                      bool encrypting) const
{
    // What the engine told comes before what the item says of itself; an archive about which
    // nothing was told gets an empty EncryptionText.
    const auto encryption = information ? EncryptionText::of(*information)
                            : item      ? EncryptionText::of(*item)
                                        : EncryptionText();
    // For a null item "not encrypted" is printed just for archives that are neither ZIP nor
    // OpenPGP. An unencrypted ZIP item of size 0 is said to have no content instead.
    const bool isZip = m_archiveType == VX_ARCHIVE_TYPE_ZIP;

    if (encryption.isTraditional()) {
        printFormat(L"* %1!s! traditionally encrypted with a passphrase\n", subjectOf(item));
    } else if (encryption.isStrong()) {
        printFormat(L"* %1!s! strongly encrypted with %2!s!\n", subjectOf(item), encryption.keysAndCipher());
        const VXCertificateStorePtr recipients = information ? information->getRecipientList(0) : nullptr;
        if (recipients && (encryption.flags & VX_ENCRYPT_FLAG_CERTIFICATE)) {
            print(encrypting ? L"* Encrypted for:\n" : L"* Decrypted by:\n");
            listCert(recipients.get());
        }
    } else if (item && isZip && item->getSize() == 0) {
        printFormat(L"* %1!s! has no content to encrypt\n", subjectOf(item));
    } else if (item || (!isZip && m_archiveType != VX_ARCHIVE_TYPE_OPENPGP)) {
        printFormat(L"* %1!s! not encrypted\n", subjectOf(item));
    }
}
