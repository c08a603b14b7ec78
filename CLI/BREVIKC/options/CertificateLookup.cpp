#include "BREVIKC/options/CertificateLookup.h"

#include "BREVIKC/certs/CertStoreMgr.h"
#include "BREVIKC/console/Banner.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/ZipOptions.h"
#include "text/TextFormat.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/VXPrivateKey.h>

#include <algorithm>

namespace {

void myLdapStatus(const VXLdapConnectData& record, VXINT32 status)
{
    if (status == VX_LDAP_SUCCESS)
        return;

    printBanner();
    const VXString server = record.getServer();
    if (status == VX_LDAP_INVALID_CREDENTIALS) {
        reportWarning(WARN_LDAP_LOGIN, server);
    } else if (status == VX_LDAP_SERVER_DOWN) {
        reportWarning(WARN_LDAP_CONNECT, server);
    } else {
        reportWarningMessage(WARN_LDAP_ERROR, vxTextFormatted(nullptr, getErrorText(WARN_LDAP_ERROR), server,
                                                              vxGetLdapErrorText(status)));
    }
}

void myUntrusted(const VXCertificate&)
{
    printBanner();
    reportWarning(WARN_CERTIFICATE_NOT_TRUSTED);
}

/// A short OpenPGP key id is the end of the long one. Only a message names its recipients by key id, and a ZIP
/// archive names them by the hash of their keys, which is longer.
bool isRequired(const ZipOptions& options, VXBytes key)
{
    const bool isKeyId = key.size() == kKeyIdSize;
    return std::ranges::any_of(options.verifyRecipientKeys, [&](const VXBuffer& required) {
        const bool isShortId = isKeyId && required.size() == kShortKeyIdSize;
        return std::ranges::equal(required, isShortId ? key.last(kShortKeyIdSize) : key);
    });
}

VXCertificateList findOpenPGPKeys(ZipOptions& options, VXBytes keyId)
{
    VXString digits;
    VXStringFormat::toHexString(digits, ByteReader(keyId).u64be(), true);
    constexpr VXUINT32 kFlags =
        CertStoreMgr::FIND_ENCRYPTION | CertStoreMgr::FIND_OPENPGP | CertStoreMgr::FIND_LOCAL_ONLY;
    VXCertificateList keys;
    getCertStoreMgr(options).findPublicCert(VXString(L"0x") + digits, keys, kFlags, VX_STRICT_ALL);
    return keys;
}

} // namespace

CertStoreMgr& getCertStoreMgr(ZipOptions& options)
{
    if (!options.certStoreMgr) {
        options.certStoreMgr = std::make_shared<CertStoreMgr>();
        options.certStoreMgr->initialize(options.session, vx_qi<VXCertConfigData>(options.optionData), myLdapStatus,
                                         myUntrusted);
    }
    return *options.certStoreMgr;
}

void loadCertificateStorePKCS11(ZipOptions& options)
{
    if (!options.isOptOn(VX_OPT_PKCS11))
        return;
    const bool enabled = vxIsEnabledPKCS11(options.session);
    for (const VXString& refusal : vxGetRefusedPKCS11()) {
        printBanner();
        reportWarning(WARN_CANNOT_OPEN, refusal);
    }
    if (!enabled)
        return;
    if (const VXCertificateStorePtr tokens = vxCreateCertificateStorePKCS11(options.session))
        vxCreateCertificateStore(options.session, VX_STORE_ALL_MY)->append(tokens);
}

VXCertificateStorePtr openCertificateFile(const ZipOptions& options, const char* fileName)
{
    return *fileName ? vxCreateCertificateStore(options.session, VX_STORE_FILE, VXString(fileName)) : nullptr;
}

VXUINT32 getRecipientKinds(const ZipOptions& options)
{
    return CertStoreMgr::FIND_ENCRYPTION | CertStoreMgr::FIND_OPENPGP | (options.isPGP() ? 0 : CertStoreMgr::FIND_X509);
}

bool hasRecipients(const ZipOptions& options)
{
    return options.recipientStore && !options.recipientStore->getCertificates().empty();
}

VXCertificateList findRecipients(ZipOptions& options, const VXString& name, bool report)
{
    const VXUINT32 strict = options.isOptOn(VX_OPT_ENCRYPT_STRICT) ? CertStoreMgr::FIND_STRICT : 0;
    VXCertificateList found;
    getCertStoreMgr(options).findPublicCert(name, found, getRecipientKinds(options) | strict,
                                            options.getOptInt32(VX_OPT_ENCRYPT_STRICT_FLAGS));
    if (report && found.size() != 1)
        reportWarning(found.empty() ? WARN_CERTIFICATE_NOT_FOUND : WARN_MULTIPLE_CERTIFICATES, name);
    return found;
}

bool findVerifyRecipientKey(ZipOptions& options, VXBytes key)
{
    if (isRequired(options, key))
        return true;
    if (key.size() != kKeyIdSize)
        return false;
    // A message names the subkey that it is encrypted for, while users name the primary key.
    return std::ranges::any_of(findOpenPGPKeys(options, key), [&](const VXCertificate* owner) {
        return isRequired(options, owner->blob(VX_CERT_PRIMARY_KEY_ID));
    });
}
