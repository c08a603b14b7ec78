/*
 * Gathers over a message's signatures whether one has verified and whether a wanted key made one
 * of those, and turns the outcome into errors. addSignatures may run several times, as its flags
 * go from false to true and stay so until reset. enforce reads them, so it has to come after the
 * signatures have been added.
 */
#include "BREVIKC/console/progress/SignerRule.h"

#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/ZipOptions.h"

#include <Arcavel/VXSecurityInformation.h>

#include <algorithm>

namespace {

/// A key id is too short to tell keys apart, and two copies of one key may carry different certifications.
bool isSameKey(const VXCertificate& a, const VXCertificate& b)
{
    const VXBuffer key = a.blob(VX_CERT_PUBLIC_KEY);
    // The emptiness test matters: two certificates that both lack a public key blob would
    // otherwise compare as the same key.
    return a.isEqual(&b) || (!key.isEmpty() && key == b.blob(VX_CERT_PUBLIC_KEY));
}

bool isWantedSigner(const VXCertificate& signer)
{
    const VXCertificateStorePtr& wanted = g_pOptions->verifySignerStore;
    return wanted && std::ranges::any_of(wanted->getCertificates(VX_CERTS_OPENPGP_SIGNERS),
                                         [&](const VXCertificatePtr& key) { return isSameKey(*key, signer); });
}

} // namespace

void SignerRule::addSignatures(const VXAuthenticationInformation& information)
{
    for (VXUINT32 index = 0; index < information.getSignatureCount(); ++index) {
        VXUINT32 state = VX_E_FAIL;
        const VXCertificatePtr signer = information.getSignature(index, nullptr, &state);
        if (!signer || state != VX_S_OK)
            continue;
        m_signed = true;
        m_signedByWantedKey = m_signedByWantedKey || isWantedSigner(*signer);
    }
}

bool SignerRule::enforce() const
{
    const bool lacksSignature = g_pOptions->getOptInt32(VX_OPT_AUTHENTICATE) != 0 && !m_signed;
    const bool lacksSigner = g_pOptions->verifySignerStore && !m_signedByWantedKey;
    // With both options set, an unsigned message reports the error twice, once for each.
    for (const bool broken : {lacksSignature, lacksSigner}) {
        if (broken)
            reportError(ERR_WRONG_SIGNER);
    }
    return !lacksSignature && !lacksSigner;
}
