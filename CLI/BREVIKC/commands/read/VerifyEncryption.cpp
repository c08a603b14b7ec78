/*
 * Judges whether the encryption of the selected items, and of an OpenPGP message as a whole, is of
 * a kind that the options accept. Each archive gets an EncryptionCheck of its own: check() opens
 * the archive, gathers the items and counts passes and failures, and report() then prints the
 * totals and raises the error if anything failed. Both items and messages go through isAllowed(),
 * while a named recipient is looked for in the hashes of a Zip item or, for a message, by a
 * listener.
 */
#include "BREVIKC/commands/read/VerifyEncryption.h"

#include "BREVIKC/commands/archive/Selection.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/commands/listeners/PGPVerifyRecipient.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/CertificateLookup.h"
#include "core/ShownText.h"

#include <Arcavel/VXSecurityInformation.h>
#include <Arcavel/VXZip.h>

#include <algorithm>

namespace {

// Serves one archive: used for a second, it would add to the counts of the first.
class EncryptionCheck {
public:
    explicit EncryptionCheck(ZipFile& zip) : m_zip(zip), m_options(zip.options()) {}

    void check(const VXString& path);
    void report() const;

private:
    /// `subject` is an item or a message.
    template <class Subject>
    bool isAllowed(const Subject& subject) const;
    bool wantsRecipient() const { return m_options.isOptionSpecified(OPT_VERIFYRECIPIENT); }
    bool hasNamedRecipient(const VXArchiveItem& item) const;
    void countItem(const VXArchiveItem& item, bool passed);
    void count(bool passed) { ++(passed ? m_passed : m_failed); }

    ZipFile& m_zip;
    ZipOptions& m_options;
    VXUINT32 m_passed = 0;
    VXUINT32 m_failed = 0;
};

template <class Subject>
bool EncryptionCheck::isAllowed(const Subject& subject) const
{
    VXUINT32 keyKinds = 0;
    const VX_ENCRYPT_METHOD method = subject.getEncryptMethod(nullptr, &keyKinds);
    const bool isTraditional = method == VX_ENCRYPT_METHOD_TRADITIONAL;
    const bool hasPassphrase = keyKinds & VX_ENCRYPT_FLAG_PASSWORD;
    const bool hasRecipients = keyKinds & VX_ENCRYPT_FLAG_CERTIFICATE;

    const std::pair<VerifyEncryptionKind, bool> facts[] = {
        {VERIFY_ENCRYPTION_NONE, method == VX_ENCRYPT_METHOD_NONE},
        {VERIFY_ENCRYPTION_TRADITIONAL, isTraditional},
        {VERIFY_ENCRYPTION_AEX, method == VX_ENCRYPT_METHOD_AE1 || method == VX_ENCRYPT_METHOD_AE2},
        {VERIFY_ENCRYPTION_PASSPHRASE, hasPassphrase && !(m_zip.isZip() && isTraditional)},
        {VERIFY_ENCRYPTION_RECIPIENT, hasRecipients},
        {VERIFY_ENCRYPTION_NO_PASSPHRASE, !hasPassphrase},
        {VERIFY_ENCRYPTION_NO_RECIPIENT, !hasRecipients},
    };
    // One accepted fact is enough. An AE-2 item with only a passphrase counts as AEX, as
    // passphrase and as having no recipient, so a mode of AEX or recipient lets it pass, and a
    // mode of recipient alone does not. A mode of 0 lets nothing pass.
    return std::ranges::any_of(
        facts, [&](const auto& fact) { return fact.second && (m_options.verifyEncryptionMode & fact.first); });
}

void EncryptionCheck::check(const VXString& path)
{
    const bool expectsMessage = m_zip.expectedType() == VX_ARCHIVE_TYPE_OPENPGP;
    if (expectsMessage) {
        // Without these two listeners the message stays encrypted, and nobody is asked for a passphrase.
        m_options.session->setKeyPasswordListener(nullptr);
        m_zip.context()->setPasswordListener(nullptr);
    }
    // Registered before the archive is opened and kept to the end of the method, where isFound()
    // is asked.
    const ScopedListener<PGPVerifyRecipient> recipient(m_zip.context(), m_options);
    if (!m_zip.openArchive(path))
        return;

    // The items are judged afterwards, since in a stream the size of one may follow its data.
    std::vector<VXPtr<VXArchiveItem>> items;
    forEachSelectedItem(m_zip, [&](VXArchiveItem& item) { items.emplace_back(&item); });
    reportUnselectedNames(m_options, path);
    auto* pgp = expectsMessage ? vx_qi<VXOpenPGPArchive>(&m_zip.archive()) : nullptr;
    VXPtr<VXEncryptionInformation> message(pgp ? vx_qi<VXEncryptionInformation>(pgp) : nullptr);
    // A message that holds no encrypted data answers no encryption of its own; it is still judged, as plain.
    if (pgp && !message)
        message = vxCreateEncryptionInformation(VX_ENCRYPT_METHOD_NONE, 0, 0, nullptr);
    for (const VXPtr<VXArchiveItem>& item : items) {
        // A single compressed file (.bz2, .Z) does not tell its size: it may hold data all the same. The message's
        // own items are not judged that way, since the message stands for them.
        const bool sizeUnknown = !message && !(item->getUsageMask() & VX_STAT_SIZE);
        // An item whose size is known to be 0 counts neither as passed nor as failed. Under a
        // message the recipient is not asked of the items, but once of the message below.
        if (item->getSize() != 0 || sizeUnknown)
            countItem(*item, isAllowed(*item) && (message || !wantsRecipient() || hasNamedRecipient(*item)));
    }
    // The message adds a result of its own: with one item that is not empty, the total is two.
    if (message)
        count(isAllowed(*message) && (!wantsRecipient() || recipient->isFound()));
}

bool EncryptionCheck::hasNamedRecipient(const VXArchiveItem& item) const
{
    const auto* entry = vx_qi<VXZipArchiveItem>(&item);
    VXUINT16 size = 0;
    VXBuffer hashes;
    // A size of 0 must not reach the loop, which would then never advance. An item that is not of
    // a Zip archive has no named recipient here, and so fails where one is wanted.
    if (!entry || entry->getRecipientHashData(nullptr, &size, hashes) == 0 || size == 0)
        return false;
    // The hashes lie end to end, each of the same size: 24 bytes at size 8 are three lookups, and
    // a rest shorter than one hash is ignored.
    for (VXBytes rest = hashes.bytes(); rest.size() >= size; rest = rest.subspan(size)) {
        if (findVerifyRecipientKey(m_options, rest.first(size)))
            return true;
    }
    return false;
}

void EncryptionCheck::countItem(const VXArchiveItem& item, bool passed)
{
    count(passed);
    if (!passed)
        printLine(VXString(L"Encryption verification failure: ") + vxShownText(item.getPath().view()));
}

void EncryptionCheck::report() const
{
    if (m_failed != 0)
        printNewLine();
    printFormat(L"Encryption verification results: %1!lu! passed, %2!lu! failures", m_passed, m_failed);
    printNewLine();
    // Comes last, so that the totals are printed before the error is reported.
    if (m_failed != 0)
        reportError(ERR_ENCRYPTION_VERIFICATION);
}

} // namespace

void processVerifyEncryption(ZipFile& zip, const VXString& path)
{
    EncryptionCheck encryption(zip);
    encryption.check(path);
    // Also runs when the archive could not be opened, and then tells of 0 passed and 0 failures.
    encryption.report();
}
