/*
 * Prints the recipients of an encrypted entry or archive, each with its key hash and whether the
 * user holds the private key. The constructor adds the archive's own stores to one certificate
 * search. An entry yields hashes, which that search turns into certificates; the archive's list
 * yields certificates, from which the hash is read. Both paths end in displayKey.
 */
#include "BREVIKC/console/RecipientView.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/console/Print.h"
#include "core/ShownText.h"

#include <Arcavel/VXHash.h>
#include <Arcavel/VXZip.h>

namespace {

constexpr VXCSTR kRecipientLine = L"         Recipient: %1!s!\n";
constexpr std::size_t kHashBytesPerLine = 16;

VXString describe(const VXCertificate& certificate)
{
    const bool onToken = certificate.getFlags() & VXCertificate::FLAG_EXTERNAL_KEY;
    const VXString secondName = onToken ? certificate.text(VX_CERT_SECOND_NAME) : VXString();
    if (!secondName.isEmpty())
        return certificate.text() + L"  (" + secondName + L")";
    return certificate.text() + (certificate.getType() == VX_CERT_TYPE_OPENPGP ? L" (OpenPGP)" : L"");
}

void displayKey(VXBytes hash, bool havePrivateKey)
{
    print(L"    Recipient Hash: ");
    // Breaks before bytes 16, 32 and so on, so a 20-byte hash takes a line of 16 and one of 4, and
    // a 16-byte hash gets no empty second line.
    for (std::size_t index = 0; index < hash.size(); ++index) {
        if (index != 0 && index % kHashBytesPerLine == 0)
            print(L"\n                  : ");
        VXString digits;
        printFormat(L"%1!s! ", VXStringFormat::toHexString(digits, hash[index], true));
    }
    printNewLine();
    printFormat(L"  Have Private Key: %1!s!\n", havePrivateKey ? L"yes" : L"no");
}

} // namespace

RecipientView::RecipientView(const VXZipExtractArchive* archive) : m_search(vxCreateCertificateSearch(g_pSession.get()))
{
    if (!archive)
        return;
    m_archiveRecipients = archive->getRecipientList();
    for (const VXCertificateStorePtr& store : {archive->getCertificateStore(), m_archiveRecipients}) {
        if (store)
            m_search->addStore(store.get());
    }
}

void RecipientView::displayRecipientList(const VXZipArchiveItem& item) const
{
    VXUINT16 hashAlg = 0;
    VXUINT16 hashSize = 0;
    VXBuffer hashes;
    const VXUINT32 count = item.getRecipientHashData(&hashAlg, &hashSize, hashes);
    if (count == 0)
        return;
    printFormat(L"   Recipient Count: %1!lu!\n", count);

    // The hashes lie end to end, hashSize bytes each. A size of 0 has to stop the loop, since the
    // rest would never shrink; a tail shorter than one hash is ignored.
    for (VXBytes rest = hashes; hashSize != 0 && rest.size() >= hashSize; rest = rest.subspan(hashSize)) {
        const VXBytes hash = rest.first(hashSize);
        const VXCertificatePtr certificate = m_search->findByPublicKeyHash(hash, hashAlg, VX_SEARCH_EVERYWHERE);
        if (certificate)
            printFormat(kRecipientLine, vxShownText(describe(*certificate).view()));
        // The hash is shown even when no certificate matches it; only the name line is left out
        // then.
        displayKey(hash, m_archiveRecipients ? isOwnKey(hash, hashAlg) : certificate && certificate->hasPrivateKey());
    }
}

void RecipientView::displayRecipientListArchive() const
{
    if (!m_archiveRecipients)
        return;
    for (const VXCertificatePtr& recipient : m_archiveRecipients->getCertificates()) {
        const VXString name = recipient->text();
        printFormat(kRecipientLine, name.isEmpty() ? VXString(L"Unknown") : vxShownText(name.view()));
        const VXBuffer hash = recipient->blob(VX_CERT_PUBLIC_KEY_HASH);
        if (hash.isEmpty())
            return;
        displayKey(hash, isOwnKey(hash, VX_HASH_ALG_SHA1));
    }
}

bool RecipientView::isOwnKey(VXBytes hash, VXUINT32 hashAlg) const
{
    // Added stores are left out, so a certificate that merely came with the archive does not count
    // as the user's own.
    const VXCertificatePtr own = m_search->findByPublicKeyHash(hash, hashAlg, VX_SEARCH_MY | VX_SEARCH_NO_ADDED_STORES);
    return own && own->hasPrivateKey();
}
