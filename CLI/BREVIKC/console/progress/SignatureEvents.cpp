// ZipProgress: signatures, time-stamps and authenticity records.

#include "BREVIKC/certs/RevocationWarnings.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/console/progress/TimestampText.h"
#include "BREVIKC/console/progress/ZipProgress.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ShownText.h"

#include <Arcavel/VXArchiveFolder.h>
#include <Arcavel/VXZip.h>

namespace {

constexpr VXCSTR kDirectorySigner = L"Central Directory is signed by: %1!s!";

struct StatusWarning {
    VXUINT32 bits;
    MessageId warning;
};

/// Each row takes its bits out of the status, so the last is for all that have no row of their own. A revocation check
/// that could not be made has warnings of its own, which name the certificate.
constexpr StatusWarning kStatusWarnings[] = {
    {VX_CERT_STATUS_EXPIRED, WARN_CERTIFICATE_EXPIRED},
    {VX_CERT_STATUS_NOT_TIME_NESTED, WARN_NOT_TIME_NESTED},
    {VX_CERT_STATUS_UNTRUSTED | VX_CERT_STATUS_CYCLIC | VX_CERT_STATUS_PARTIAL_CHAIN | VX_CERT_STATUS_WRONG_USAGE,
     WARN_CERTIFICATE_NOT_TRUSTED},
    {VX_CERT_STATUS_REVOKED, WARN_CERTIFICATE_REVOKED},
    {~VX_CERT_STATUS_REVOCATION_DOUBTS, WARN_CERTIFICATE_VERIFICATION},
};

bool policyRequiresSignatures()
{
    return g_pOptions->policyLockFlags & VX_LOCK_SIGN;
}

void reportArchiveAuthenticity(const VXZipExtractArchive& archive, VXUINT32 result)
{
    VXString owner;
    VXString serial;
    VXString message;
    printNewLine();
    // getVXAVInfo is called after a good result alone, and if it has nothing to give, the archive
    // gets the same warning as one that failed the check.
    if (result != VX_S_OK || !archive.getVXAVInfo(owner, serial, message))
        reportWarning(WARN_ARCHIVE_AUTHENTICITY);
    else if (isDisplayed(DISPLAY_DETAIL))
        printFormat(L"Authentic Files Verified!   #%1!s!\n%2!s!\n%3!s!", serial, owner, message);
}

} // namespace

// Reached from end() for the kinds that it does not handle itself; a kind that has no case here
// either is ignored.
void ZipProgress::endSignatureEvent(const Event& event, VXUINT32 result)
{
    switch (event.kind) {
    case VX_PROGRESS_AUTHENTICITY:
        return onVXAVCheckResult(event, result);
    case VX_PROGRESS_SIGNATURE_CHECK:
        return onCAVCheckEnd(event, result);
    case VX_PROGRESS_SIGNATURE_VALIDITY:
        return onCAVSignCheckResult(event, result);
    case VX_PROGRESS_SIGNER_STATUS:
        // Warnings about a certificate mean little without the item, so a name that is still
        // pending is printed before them.
        printPendingName(event);
        return reportCertStatus(result, event.text);
    case VX_PROGRESS_SIGN_ARCHIVE:
        return onSignArchiveResult(event, result);
    case VX_PROGRESS_SIGN_ITEM:
        return onSignItemResult(result);

    case VX_PROGRESS_TIMESTAMP_REQUEST:
        printFinishLine();
        if (result != VX_S_OK)
            reportWarning(WARN_NO_TIMESTAMP, event.text);
        return;
    case VX_PROGRESS_EVIDENCE_RECORD:
        return onTSEvidenceResult(result);
    case VX_PROGRESS_TIMESTAMP_SIGNATURE:
        return onTSSignCheckEnd(event);
    case VX_PROGRESS_TIMESTAMP_SIGNER_STATUS:
        return reportCertStatus(result, event.text);
    default:
        return;
    }
}

// An item's name goes out first, then its verdict if the checksum is already known, and last the
// signer, which needs showsRemarks(). For the archive's own signature the signer is printed at
// once, or kept in m_centralSigner while the directory is still loading.
void ZipProgress::onCAVCheckBegin(const Event& event)
{
    if (event.item) {
        // The event's text is the signer, so the name has to come from the item.
        printPendingName({event.kind, event.root, event.item, nullptr});
        if (m_checkSumKnown)
            giveVerdict(event);
    }
    if (!showsRemarks())
        return;

    printFinishLine();
    const VXString signer = event.text ? vxShownText(event.text) : VXString(L"Unknown");
    if (event.item) {
        printFormat(L"File is signed by: %1!s!", signer);
    } else if (m_directoryLoading) {
        m_centralSigner = signer;
    } else {
        m_centralSigner.empty();
        printNewLine();
        printFormat(kDirectorySigner, signer);
    }
}

void ZipProgress::onCAVCheckEnd(const Event& event, VXUINT32 result)
{
    if (event.item)
        m_signerShown = true;
    if (result != VX_S_OK)
        reportWarning(WARN_INVALID_SIGNATURE);
}

void ZipProgress::onCAVSignCheckResult(const Event& event, VXUINT32 result)
{
    printPendingName(event);
    if (result == VX_S_OK)
        return;
    reportWarning(result == VX_E_CRYPTO_NOT_FIPS ? WARN_FIPS_SIGNATURE : WARN_INVALID_SIGNATURE);
    // The answer comes before the entry's file takes the data as its own, which then goes.
    if (event.item && g_pOptions->isOptOn(VX_OPT_AUTHENTICATE))
        stopRun(ERR_WRONG_SIGNER);
}

// Takes the status apart so that each cause is named once. NOT_YET_VALID, EXPIRED and UNTRUSTED
// together give the not-yet-valid text and then WARN_CERTIFICATE_NOT_TRUSTED, since the expired
// row finds its bit gone. UNTRUSTED and PARTIAL_CHAIN together give one warning, as they share a
// row.
void ZipProgress::reportCertStatus(VXUINT32 status, VXCSTR certificate) const
{
    if (m_directoryLoading || status == 0)
        return;
    reportRevocationDoubts(status, certificate, false);
    if (status & VX_CERT_STATUS_NOT_YET_VALID) {
        reportWarningMessage(WARN_CERTIFICATE_EXPIRED, kNotYetValidText, false);
        // If the NOT_YET_VALID bit stayed, the last row would add its general warning for a cause
        // that has just been explained.
        status &= ~(VX_CERT_STATUS_EXPIRED | VX_CERT_STATUS_NOT_YET_VALID);
    }
    for (const auto& [bits, warning] : kStatusWarnings) {
        if (status & bits)
            reportWarning(warning, nullptr, false);
        status &= ~bits;
    }
    printNewLine();
}

// A policy that demands signatures turns a failure here from a warning into the end of the run.
void ZipProgress::onSignArchiveResult(const Event& event, VXUINT32 result)
{
    m_centralSigner.empty();
    if (result == VX_S_OK) {
        printNewLine();
        printFormat(kDirectorySigner, event.text);
        printNewLine();
    } else if (policyRequiresSignatures()) {
        stopRun(ERR_POLICY_NEEDS_SIGNATURE);
    } else {
        reportWarning(WARN_CANNOT_SIGN_DIRECTORY);
    }
}

void ZipProgress::onSignItemResult(VXUINT32 result)
{
    if (result == VX_S_OK)
        return;
    // The warning waits for onSaveItemEnd, whose event has the name of the item; a policy that
    // demands signatures stops the run at once.
    m_signFailed = true;
    if (policyRequiresSignatures())
        stopRun(ERR_POLICY_NEEDS_SIGNATURE);
}

void ZipProgress::onTSSignCheckEnd(const Event& event) const
{
    if (m_directoryLoading)
        return;
    // Text that does not parse leaves date and time blank, and the line still names the authority,
    // which begin() kept from VX_PROGRESS_TIMESTAMP_CHECK.
    const std::optional<VXDate> moment = parseDateTime(vxView(event.text));
    printFinishLine();
    printFormat(L"Timestamped: %1!s! at %2!s! by %3!s!", moment ? g_pOptions->formatDate(*moment, true) : VXString(),
                moment ? g_pOptions->formatTime(*moment, true) : VXString(), m_timestampAuthority);
    printNewLine();
}

// A good evidence record gets no line, and a result that arrives while the directory is loading is
// not reported here.
void ZipProgress::onTSEvidenceResult(VXUINT32 result) const
{
    if (m_directoryLoading || result == VX_S_OK)
        return;
    reportWarning(result == VX_E_ZIP_EVIDENCE_TIME        ? WARN_EVIDENCE_EXPIRED
                  : result == VX_E_ZIP_MISSING_SIGNATURES ? WARN_EVIDENCE_WITHOUT_SIGNATURES
                                                          : WARN_EVIDENCE_INVALID);
}

void ZipProgress::onVXAVCheckResult(const Event& event, VXUINT32 result)
{
    printPendingName(event);
    // Without an item the check was for the whole archive, which is reported apart and gets no
    // verdict here.
    if (!event.item) {
        if (const auto* archive = vx_qi<VXZipExtractArchive>(event.root))
            reportArchiveAuthenticity(*archive, result);
        return;
    }
    if (result != VX_S_OK)
        reportWarning(WARN_FILE_AUTHENTICITY, event.path());
    else if (showsRemarks())
        print(L" -AV");
    // Given after a failed check as well as a good one, and after the warning or the " -AV"
    // remark, so that these stand before the verdict.
    giveVerdict(event);
}
