/*
 * Runs an entry's plain data through a hashing stream, then turns the results into the entry's
 * check sum, content type and signatures. setupHash must come before the data, since it picks the
 * signers and registers the digest that each will need; saveHash follows once the data have
 * passed. The stream and the signer list carry the state between the two calls and are given up
 * when saveHash completes.
 */
#include "zip/security/ZipItemSigner.h"

#include "engine/ArchiveProgress.h"
#include "zip/security/ZipDS.h"

#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXItemOptions.h>

namespace {

bool signsEveryFile(const VXArchiveRootFolder& archive)
{
    // The flag alone is not enough: without a configured signature, the item's own options decide.
    const VXArchiveOptions& options = *archive.getArchiveOptions();
    return (options.getAuthMethod() & VX_AUTH_SIGN_ALL) && options.getSignatureCount() > 0;
}

} // namespace

HashStreamPtr ZipItemSigner::setupHash(VXArchiveRootFolder& archive, VXStream* stream, VXItemOptions& options)
{
    m_hashStream = HashStream::create(archive.getSession(), stream, VX_HASH_ALG_CRC32);
    m_hashStream->setContentType(options.getContentType());
    m_blankSignatures = options.getAuthMethod() & VX_AUTH_BLANK_SIGNATURE;

    m_signers.clear();
    if (signsEveryFile(archive)) {
        // The archive's first signer replaces whatever signers the item names.
        m_signers.push_back(ZipDS::chooseSigner(*archive.getArchiveOptions(), 0));
    } else if (options.getAuthMethod() & VX_AUTH_SIGN_ITEM) {
        for (VXUINT32 index = 0; index < options.getSignatureCount(); ++index)
            m_signers.push_back(ZipDS::chooseSigner(options, index));
    }
    for (const VXSignerInformation& signer : m_signers)
        m_hashStream->createHash(signer.hashAlg);
    return m_hashStream;
}

void ZipItemSigner::saveHash(VXArchiveContext* context, VXArchiveRootFolder& archive, ZipDS& signatures,
                             ZipArchiveItem& item)
{
    // The stream is released at the end, so a second call without a new setupHash is refused here.
    VX_RAISE_IF(!m_hashStream, VX_E_INVALID_PARAMETER, "pHashStream == __null");
    item.setCheckSum(m_hashStream->getCheckSum(VX_HASH_ALG_CRC32));
    item.setContentType(m_hashStream->getContentType());
    if (!m_signers.empty() && signHash(context, archive, signatures, item) == 0 && signsEveryFile(archive))
        vxRaise(VX_E_ZIP_MISSING_SIGNATURES);
    m_hashStream.release();
}

VXUINT32 ZipItemSigner::signHash(VXArchiveContext* context, VXArchiveRootFolder& archive, ZipDS& signatures,
                                 ZipArchiveItem& item)
{
    VXUINT32 made = 0;
    for (auto& [signer, hashAlg, state] : m_signers) {
        try {
            // An existing signature still counts as made, so an entry whose only signer had signed
            // before gives 1 and passes the check for missing signatures.
            if (!item.isSignedBy(signer, hashAlg)) {
                CAVMethod method = CAVMethod::sign(archive.getSession(), *signer, *m_hashStream->getHash(hashAlg));
                if (m_blankSignatures)
                    method.signature.zeroMemory();
                item.appendExtraField(ZIP_EXTRA_ITEM_SIGNATURE, method.save());
                item.setFlags(VX_ITEM_FLAG_SIGNED, 0);
            }
            signatures.addSignatureCert(*signer);
            ++made;
        } catch (const VXException& failure) {
            // The state stays with the signer, so the closing report shows who failed and why.
            state = failure.getStatus();
            if (!context || state == VX_E_ABORT)
                throw;
            vxCheckAbort(
                ArchiveProgress(context, &archive).result(&item, VX_PROGRESS_SIGN_ITEM, signer->text(), state));
        }
    }
    ZipDS::reportSigners(context, archive, &item, std::exchange(m_signers, {}));
    return made;
}
