// The options that name those for whom an archive is, or must have been, encrypted.

#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/CertificateLookup.h"
#include "BREVIKC/options/GroupOptions.h"
#include "BREVIKC/options/handlers/Families.h"

namespace {

constexpr std::size_t kPublicKeyHashSize = 20;

VXCertificateList recipientsInFile(ZipOptions& options, const char* value, bool report)
{
    VXCertificateList recipients;
    if (const auto file = openCertificateFile(options, value + 1))
        recipients = file->getCertificates(options.isPGP() ? VX_CERTS_OPENPGP_RECIPIENTS : VX_CERTS_ZIP_RECIPIENTS);
    if (recipients.empty() && report)
        reportWarning(WARN_CERTIFICATE_NOT_FOUND, VXString(value));
    return recipients;
}

/// Only the user's own certificates are of use for reading.
bool addRecipient(ZipOptions& options, VXCertificate* certificate)
{
    if (options.command != CMD_ADD && !certificate->hasPrivateKey())
        return false;
    if (!options.recipientStore)
        options.recipientStore = vxCreateCertificateStore(options.session, VX_STORE_MEMORY);
    return options.recipientStore->add(certificate).isValid();
}

bool addRecipients(ZipOptions& options, const VXCertificateList& certificates)
{
    bool added = false;
    for (VXCertificate* certificate : certificates)
        added |= addRecipient(options, certificate);
    return added;
}

void addNamedRecipients(ZipOptions& options, const char* value, bool report)
{
    if (*value == kCertificateFileMark) {
        addRecipients(options, recipientsInFile(options, value, report));
    } else if (std::string_view(value).starts_with(kGroupPrefix)) {
        const auto members = findGroupRecipients(options, VXString(value + kGroupPrefix.size()));
        if (members && !addRecipients(options, *members) && report)
            reportWarning(WARN_CERTIFICATE_NOT_FOUND, VXString(value));
    } else {
        addRecipients(options, findRecipients(options, VXString(value), report));
    }
}

/// False when the policy rules recipients out.
bool encryptTo(ZipOptions& options, const char* value, bool report)
{
    const ProfileIds& ids = options.profileIds();
    if (!policyAllowsKeyKind(options, OPT_RECIPIENT, ids.toRecipients))
        return false;

    forEachName(options, OPT_RECIPIENT, value, report,
                [&](const char* name) { addNamedRecipients(options, name, report); });

    if (!options.isLocked(VX_LOCK_ENCRYPT_OPTIONS))
        options.setOptInt32(ids.toRecipients, hasRecipients(options));
    if (!options.isLocked(VX_LOCK_ENCRYPT))
        options.switchOpt(ids.algorithm, true);
    if (!options.isLocked(VX_LOCK_ENCRYPT_ALGORITHM) &&
        options.getOptInt32(ids.algorithm) <= VX_ENCRYPT_METHOD_TRADITIONAL)
        options.setOptInt32(ids.algorithm, VX_ENCRYPT_METHOD_AES256);
    return true;
}

VXUINT32 useRecipient(ZipOptions& options, const char* value)
{
    if (encryptTo(options, value, true))
        options.optionData->addStringItem(options.profileIds().recipients, VXString(value).c_str());
    return 0;
}

VXUINT32 useNoRecipients(ZipOptions& options, const char*)
{
    const ProfileIds& ids = options.profileIds();
    dropKeyKind(options, ids.toRecipients,
                options.isOptOn(ids.withPassphrase) || options.isOptionSpecified(OPT_PASSWORD));
    options.recipientStore.release();
    options.optionData->clearStringList(ids.recipients);
    return 0;
}

void requireKey(ZipOptions& options, VXBuffer key)
{
    options.verifyRecipientKeys.push_back(std::move(key));
    options.verifyRecipients = true;
}

void requireRecipients(ZipOptions& options, const VXCertificateList& certificates)
{
    for (const VXCertificate* certificate : certificates) {
        if (certificate->getType() == VX_CERT_TYPE_OPENPGP)
            requireKey(options, certificate->blob(VX_CERT_KEY_ID));
        requireKey(options, certificate->blob(VX_CERT_PUBLIC_KEY_HASH));
    }
}

VXUINT32 verifyRecipient(ZipOptions& options, const char* value)
{
    if (*value == kCertificateFileMark) {
        if (const auto file = openCertificateFile(options, value + 1))
            requireRecipients(options, file->getCertificates());
        else
            reportError(ERR_CANNOT_OPEN_CERTIFICATE, VXString(value + 1));
    } else if (auto key = parseHexBytes(value)) {
        // Unless an option said so, the archive's format is known only once it is opened.
        const std::size_t size = key->size();
        const bool isKeyId = size == kShortKeyIdSize || size == kKeyIdSize;
        if (options.isPGP() ? !isKeyId : !isKeyId && size != kPublicKeyHashSize)
            return ERR_UNKNOWN_SUB_OPTION;
        requireKey(options, std::move(*key));
    } else {
        requireRecipients(options, findRecipients(options, VXString(value), true));
    }
    return 0;
}

constexpr OptionEntry kEntries[] = {
    {OPT_RECIPIENT, required<useRecipient>, useNoRecipients},
    {OPT_VERIFYRECIPIENT, required<verifyRecipient, ERR_UNKNOWN_SUB_OPTION>},
};

} // namespace

constinit const OptionFamily kRecipientOptions = kEntries;

void loadConfiguredRecipients(ZipOptions& options, bool report)
{
    for (const VXString& value : options.getOptStrings(options.profileIds().recipients)) {
        if (!value.isEmpty())
            encryptTo(options, vxNarrow(value).c_str(), report);
    }
}
