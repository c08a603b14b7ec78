#include "BREVIKC/certs/RevocationWarnings.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/CertificateLookup.h"
#include "BREVIKC/options/Validation.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ShownText.h"
#include "text/TextFormat.h"

namespace {

/// As many as the encryption record of a ZIP archive can name.
constexpr std::size_t kMaxRecipients = 3275;

struct StrictCheck {
    VX_OPTION_ID strict;
    VX_OPTION_ID rules;
    VX_OPTION_ID checksRevocation;
    VXUINT32 keyUsage;
};

constexpr StrictCheck kForRecipients{VX_OPT_ENCRYPT_STRICT, VX_OPT_ENCRYPT_STRICT_FLAGS, VX_OPT_ENCRYPT_CHECK_CRL,
                                     VX_KEY_USAGE_KEY_ENCIPHERMENT};
constexpr StrictCheck kForSigners{VX_OPT_SIGN_STRICT, VX_OPT_SIGN_STRICT_FLAGS, VX_OPT_SIGN_CHECK_CRL,
                                  VX_KEY_USAGE_DIGITAL_SIGNATURE};

/// Warns of a certificate that does not pass.
bool passes(const ZipOptions& options, const StrictCheck& check, const VXCertificate& certificate)
{
    VXUINT32 problems = certificate.check() & ~VX_CERT_STATUS_REVOCATION_DOUBTS;
    if (!options.isOptOn(check.checksRevocation))
        problems &= ~VX_CERT_STATUS_REVOKED;
    if (vxCertificateStrictCheck(options.session, &certificate, problems, check.keyUsage,
                                 options.getOptInt32(check.rules)) == 0)
        return true;
    reportWarning(WARN_STRICT_CHECK, certificate.text());
    return false;
}

/// What a warning of the signer adds: that the archive goes without.
constexpr VXCSTR kNotSigned = L". The archive is not signed.";

void reportRefusedCertificate(MessageId warning, VXCSTR text, const VXCertificate& certificate, VXCSTR consequence)
{
    reportWarningMessage(warning, VXString(text) + L" " + vxShownText(vxView(certificate.text())) + consequence);
}

/// Warns of a certificate that the revocation check finds revoked.
bool isRevoked(const VXCertificate& certificate, VXCSTR consequence)
{
    if (!(certificate.check() & VX_CERT_STATUS_REVOKED))
        return false;
    reportRefusedCertificate(WARN_CERTIFICATE_REVOKED, getErrorText(WARN_CERTIFICATE_REVOKED), certificate,
                             consequence);
    return true;
}

/// Warns of a certificate outside its validity: whoever reads what it signs or is encrypted for now refuses it.
bool isOutOfItsTime(const VXCertificate& certificate, VXCSTR consequence)
{
    const VXUINT32 status = certificate.check();
    if (!(status & (VX_CERT_STATUS_EXPIRED | VX_CERT_STATUS_NOT_YET_VALID)))
        return false;
    reportRefusedCertificate(WARN_CERTIFICATE_EXPIRED,
                             status & VX_CERT_STATUS_NOT_YET_VALID ? kNotYetValidText
                                                                   : getErrorText(WARN_CERTIFICATE_EXPIRED),
                             certificate, consequence);
    return true;
}

/// `checksRevocation` asks for the revocation check even without the strict ones. A certificate whose revocation
/// could not be checked is used, with a warning. What is made now is not made with a certificate out of its time.
bool isUsable(const ZipOptions& options, const StrictCheck& check, bool checksRevocation,
              const VXCertificate& certificate)
{
    const bool signs = &check == &kForSigners;
    const VXCSTR consequence = signs ? kNotSigned : L"";
    // A time-stamp gives the time at which readers judge the signer, which only its authority knows. The strict checks
    // judge the time by rules of the user's own. Only a signature of the whole archive is stamped.
    const bool stamped = signs && !vxView(options.getOptString(VX_OPT_TIMESTAMP_URL)).empty() &&
                         (options.getOptInt32(VX_OPT_SIGN_METHODS) & VX_AUTH_SIGN_ALL);
    // What is signed or encrypted now: an archive that is added to or signed again.
    const bool judgesTime = options.isModifyCommand() && !options.isOptOn(check.strict);
    if (judgesTime && isOutOfItsTime(certificate, stamped ? L"" : consequence) && !stamped)
        return false;
    // A list past its next update still tells of a revocation; that it is stale is said too.
    if (checksRevocation)
        reportRevocationDoubts(certificate.check(), certificate.text());
    if (checksRevocation && isRevoked(certificate, consequence))
        return false;
    return !options.isOptOn(check.strict) || passes(options, check, certificate);
}

void checkRecipients(ZipOptions& options)
{
    // Only what is encrypted now must not be for a revoked certificate; reading needs no check of one's own.
    const bool checksRevocation = options.command == CMD_ADD && options.isOptOn(VX_OPT_ENCRYPT_CHECK_CRL);
    if (options.isOptOn(VX_OPT_ENCRYPT_STRICT) || options.command == CMD_ADD) {
        const VXCertificateStorePtr passed = vxCreateCertificateStore(options.session, VX_STORE_MEMORY);
        for (VXCertificate* recipient : options.recipientStore->getCertificates()) {
            if (isUsable(options, kForRecipients, checksRevocation, *recipient))
                passed->add(recipient);
        }
        options.recipientStore = passed;
    }
    if (options.recipientStore->getCertificates().size() > kMaxRecipients)
        reportError(ERR_TOO_MANY_RECIPIENTS);
}

VXCertificatePtr readSigner(const ZipOptions& options)
{
    try {
        const auto file = vxCreateCertificateFromFile(options.session, options.signerName, options.keyFile);
        return file ? file->getIterator()->next() : nullptr;
    } catch (const VXException&) {
        return nullptr;
    }
}

void useSignerFile(ZipOptions& options)
{
    const VXCertificatePtr signer = readSigner(options);
    options.optionData->setObject(options.profileIds().signCertificate, signer.get());
    if (signer) {
        if (!options.isLocked(VX_LOCK_SIGN))
            options.switchOpt(VX_OPT_SIGN_METHODS, true);
        return;
    }

    VXString name = VXString(L"#") + options.signerName;
    if (!options.keyFile.isEmpty())
        name += VXString(L" ") + options.keyFile;
    options.signerReported = true;
    reportWarning(WARN_CERTIFICATE_NOT_FOUND, name);
}

void checkSigner(ZipOptions& options)
{
    const VX_OPTION_ID id = options.profileIds().signCertificate;
    const auto* signer = options.getOptObject<VXCertificate>(id);
    if (!signer && options.command == CMD_ADD && !options.signerReported)
        reportWarning(WARN_CERTIFICATE_NOT_FOUND, L"<null>");
    else if (signer && !isUsable(options, kForSigners, options.isOptOn(VX_OPT_SIGN_CHECK_CRL), *signer)) {
        options.optionData->setObject(id, nullptr);
        options.signerReported = options.signerRefused = true;
    }
}

void encryptNothing(ZipOptions& options)
{
    const ProfileIds& ids = options.profileIds();
    const bool directoryAsked = options.isOptionSpecified(OPT_CD) && options.isOptOn(VX_OPT_ENCRYPT_DIRECTORY);
    const bool recipientsConfigured =
        !options.isOptionSpecified(OPT_RECIPIENT) && !options.getOptStrings(ids.recipients).empty();

    options.setOptInt32(VX_OPT_ENCRYPT_DIRECTORY, false);
    options.setOptInt32(VX_OPT_COMPRESS_DIRECTORY, false);
    options.switchOpt(ids.algorithm, false);
    if (options.isOptionSpecified(OPT_CRYPTALGORITHM) || directoryAsked || recipientsConfigured)
        reportWarning(WARN_NO_ENCRYPTION_KEY);
}

void checkKeys(ZipOptions& options)
{
    const ProfileIds& ids = options.profileIds();
    const auto hasKey = [&] { return options.isOptOn(ids.withPassphrase) || options.isOptOn(ids.toRecipients); };
    // A configuration stores the passphrase, but not the switch that goes with it.
    if (!hasKey() && (!options.password.isEmpty() || options.passwordGiven))
        options.setOptInt32(ids.withPassphrase, true);
    // Encryption that the policy demands stays on, so that the archive is refused and not written in the clear.
    if (!hasKey() && options.isLocked(VX_LOCK_ENCRYPT))
        return;

    const VXUINT32 algorithm = options.getOptInt32(ids.algorithm);
    if (!hasKey() && options.isOptOn(ids.algorithm) && algorithm != VX_ENCRYPT_METHOD_NONE) {
        encryptNothing(options);
    } else if (options.isOptOn(VX_OPT_ENCRYPT_DIRECTORY) && (!hasKey() || algorithm <= VX_ENCRYPT_METHOD_TRADITIONAL)) {
        options.setOptInt32(VX_OPT_ENCRYPT_DIRECTORY, false);
        reportWarning(WARN_DIRECTORY_NEEDS_STRONG_ENCRYPTION);
    }
}

/// Names the recipients given, none of which can be used, and says what that leaves of the archive's encryption.
void reportNoRecipients(const ZipOptions& options)
{
    VXString names;
    for (const VXString& name : options.getOptStrings(options.profileIds().recipients))
        names += (names.isEmpty() ? L"" : L", ") + vxShownText(vxView(name));
    VXString text = vxTextFormatted(nullptr, getErrorText(WARN_NO_RECIPIENTS), names);
    if (options.command == CMD_ADD) {
        const bool passphrase = options.isOptOn(options.profileIds().withPassphrase) || !options.password.isEmpty() ||
                                options.passwordGiven;
        text += passphrase ? L" Only the passphrase encrypts the archive." : L" The archive is not encrypted.";
    }
    reportWarningMessage(WARN_NO_RECIPIENTS, text);
}

} // namespace

void checkCertificates(ZipOptions& options)
{
    if (options.recipientStore && options.isOptOn(options.profileIds().toRecipients))
        checkRecipients(options);
    if (!options.signerName.isEmpty())
        useSignerFile(options);
    if (options.isSigning())
        checkSigner(options);
}

void checkEncryption(ZipOptions& options)
{
    if (options.isOptionSpecified(OPT_RECIPIENT) && !hasRecipients(options)) {
        options.setOptInt32(options.profileIds().toRecipients, false);
        options.recipientStore.release();
        reportNoRecipients(options);
    }
    if (options.command == CMD_ADD)
        checkKeys(options);
}
