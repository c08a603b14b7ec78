// The options for making and verifying signatures, and for the checks that certificates must pass.

#include "BREVIKC/certs/CertStoreMgr.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/CertificateLookup.h"
#include "BREVIKC/options/handlers/Families.h"

#include <Arcavel/VXHash.h>

#include <algorithm>

namespace {

constexpr VXUINT32 kDefaultSignedParts = VX_AUTH_SIGN_ITEM | VX_AUTH_SIGN_DIRECTORY;
constexpr VXUINT32 kAllSignedParts = kDefaultSignedParts | VX_AUTH_SIGN_ALL;
constexpr VXUINT32 kAllStrictRules = VX_STRICT_KEY_USAGE | VX_STRICT_TIME_VALID | VX_STRICT_TIME_NESTING;
constexpr VXUINT32 kAllRevocationMethods = VX_SESSION_CRL | VX_SESSION_OCSP;

constexpr Keyword kSignedParts[] = {
    {"FILES", VX_AUTH_SIGN_ITEM, "-"}, {"CD", VX_AUTH_SIGN_DIRECTORY, "-"}, {"TIMESTAMP", VX_AUTH_SIGN_ALL, "-"},
    {"ALL", kAllSignedParts},          {"NONE", ~kAllSignedParts},
};

constexpr Keyword kHashes[] = {
    {"SHA1", VX_HASH_ALG_SHA1},     {"MD5", VX_HASH_ALG_MD5},       {"SHA256", VX_HASH_ALG_SHA256},
    {"SHA384", VX_HASH_ALG_SHA384}, {"SHA512", VX_HASH_ALG_SHA512},
};

constexpr Keyword kStrictRules[] = {
    {"KEYUSAGE", VX_STRICT_KEY_USAGE, "+-"},
    {"TIMEVALID", VX_STRICT_TIME_VALID, "+-"},
    {"TIMENESTING", VX_STRICT_TIME_NESTING, "+-"},
    {"ALL", kAllStrictRules},
    {"NONE", ~kAllStrictRules},
};

constexpr Keyword kRevocationMethods[] = {
    {"STATIC", VX_SESSION_CRL, "+-"},
    {"OCSP", VX_SESSION_OCSP, "+-"},
    {"ALL", kAllRevocationMethods},
    {"NONE", ~kAllRevocationMethods},
};

struct LockableSetting {
    VX_OPTION_ID id;
    VX_LOCK lock;
};

constexpr LockableSetting kStrictSwitches[] = {
    {VX_OPT_ENCRYPT_STRICT, VX_LOCK_ENCRYPT_STRICT},
    {VX_OPT_SIGN_STRICT, VX_LOCK_SIGN_STRICT},
};

constexpr LockableSetting kStrictRuleSets[] = {
    {VX_OPT_ENCRYPT_STRICT_FLAGS, VX_LOCK_ENCRYPT_STRICT},
    {VX_OPT_SIGN_STRICT_FLAGS, VX_LOCK_SIGN_STRICT},
};

constexpr LockableSetting kRevocationSwitches[] = {
    {VX_OPT_ENCRYPT_CHECK_CRL, VX_LOCK_ENCRYPT_CHECK_CRL},
    {VX_OPT_EXTRACT_CHECK_CRL, VX_LOCK_EXTRACT_CHECK_CRL},
    {VX_OPT_SIGN_CHECK_CRL, VX_LOCK_SIGN_CHECK_CRL},
};

VXUINT32 signerType(const ZipOptions& options)
{
    return options.isPGP() ? CertStoreMgr::FIND_OPENPGP : CertStoreMgr::FIND_X509;
}

void switchSigning(ZipOptions& options, bool on)
{
    if (!options.isLocked(VX_LOCK_SIGN))
        options.switchOpt(VX_OPT_SIGN_METHODS, on);
}

void findSigner(ZipOptions& options, const VXString& name)
{
    VXCertificatePtr signer = getCertStoreMgr(options).findPrivateCert(name, signerType(options));
    if (!CertStoreMgr::isValidCert(signerType(options), signer))
        signer.release();
    options.optionData->setObject(options.profileIds().signCertificate, signer.get());

    if (!signer) {
        options.signerReported = true;
        reportWarning(WARN_CERTIFICATE_NOT_FOUND, name);
    } else if (options.getOptInt32(VX_OPT_SIGN_METHODS) == 0 && !options.isLocked(VX_LOCK_SIGN_METHODS)) {
        options.resetOpt(VX_OPT_SIGN_METHODS);
    }
}

VXUINT32 useSigner(ZipOptions& options, const char* value)
{
    if (value && *value == kCertificateFileMark)
        options.signerName = VXString(value + 1);
    else if (value)
        findSigner(options, VXString(value));

    if (policyAllows(OPT_CERTIFICATE, options.isLocked(VX_LOCK_SIGN), !options.isOptOn(VX_OPT_SIGN_METHODS)))
        options.switchOpt(VX_OPT_SIGN_METHODS, true);
    return 0;
}

VXUINT32 useNoSigner(ZipOptions& options, const char*)
{
    options.signerName.empty();
    options.optionData->setObject(options.profileIds().signCertificate, nullptr);
    options.optionData->verifyCertificates();
    switchSigning(options, false);
    return 0;
}

VXUINT32 chooseHash(ZipOptions& options, const char* value)
{
    VXUINT32 hash = VX_HASH_ALG_SHA1;
    if (const VXUINT32 status = readKeyword(value, kHashes, hash))
        return status;
    storeUnlessLocked(options, OPT_HASH, options.isLocked(VX_LOCK_SIGN_HASH), options.profileIds().signHash, hash);
    return 0;
}

VXUINT32 chooseNoHash(ZipOptions& options, const char*)
{
    options.resetOpt(options.profileIds().signHash);
    switchSigning(options, false);
    return 0;
}

VXUINT32 sign(ZipOptions& options, const char* value)
{
    const VXUINT32 current = options.getOptInt32(VX_OPT_SIGN_METHODS);
    VXUINT32 parts = current == 0 && !value ? kDefaultSignedParts : current;
    if (const VXUINT32 status = value ? combineKeywords(value, kSignedParts, parts) : 0)
        return status;
    if (policyAllows(OPT_SIGN, options.isLocked(VX_LOCK_SIGN_METHODS), parts != current)) {
        options.setOptInt32(VX_OPT_SIGN_METHODS, parts);
        switchSigning(options, parts != 0);
    }
    return 0;
}

VXUINT32 signNothing(ZipOptions& options, const char*)
{
    options.resetOpt(VX_OPT_SIGN_METHODS);
    switchSigning(options, false);
    return 0;
}

VXUINT32 setTimestampServer(ZipOptions& options, const char* value)
{
    const bool differs = vxNarrow(options.getOptString(VX_OPT_TIMESTAMP_URL)) != (value ? value : "");
    if (!policyAllows(OPT_TS, options.isOptLocked(VX_OPT_TIMESTAMP_URL), differs))
        return 0;
    return storeText<VX_OPT_TIMESTAMP_URL>(options, value);
}

/// Turns all the switches on, or none when the policy holds one of them off.
bool switchAllOn(ZipOptions& options, OptionId option, std::span<const LockableSetting> switches)
{
    const auto isLockedOff = [&](const LockableSetting& each) { return options.isLockedOff(each.lock, each.id); };
    if (!policyAllows(option, std::ranges::any_of(switches, isLockedOff), true))
        return false;
    for (const LockableSetting& each : switches)
        options.setOptInt32(each.id, true);
    return true;
}

template <const auto& Switches>
VXUINT32 restoreUnlocked(ZipOptions& options, const char*)
{
    for (const LockableSetting& each : Switches) {
        if (!options.isLocked(each.lock))
            options.resetOpt(each.id);
    }
    return 0;
}

VXUINT32 checkStrictly(ZipOptions& options, const char* value)
{
    if (!switchAllOn(options, OPT_STRICT, kStrictSwitches) || !value)
        return 0;

    bool conflicts = false;
    for (const auto& [id, lock] : kStrictRuleSets) {
        VXUINT32 rules = options.getOptInt32(id);
        if (const VXUINT32 status = combineKeywords(value, kStrictRules, rules))
            return status;
        if (options.isLocked(lock))
            conflicts |= rules != options.getOptInt32(id);
        else
            options.setOptInt32(id, rules);
    }
    policyAllows(OPT_STRICT, true, conflicts);
    return 0;
}

VXUINT32 checkRevocation(ZipOptions& options, const char* value)
{
    if (!switchAllOn(options, OPT_CRL, kRevocationSwitches))
        return 0;
    VXUINT32 methods = value ? options.getOptInt32(VX_OPT_CRL_FLAGS) : VX_SESSION_CRL;
    if (const VXUINT32 status = value ? combineKeywords(value, kRevocationMethods, methods) : 0)
        return status;
    storeUnlessLocked(options, OPT_CRL, options.isOptLocked(VX_OPT_CRL_FLAGS), VX_OPT_CRL_FLAGS, methods);
    return 0;
}

/// Of several OpenPGP keys, keeps the one that `name` gives the id of, if it is an id and there is just one.
void narrowByKeyId(VXCertificateList& keys, VXString name)
{
    const VXUINT32 prefix = name.startsWith(L"kid=") ? 4 : name.startsWith(L"0x") ? 2 : 0;
    if (prefix == 0 || keys.size() < 2)
        return;
    const std::wstring_view digits = name.toUpper().view().substr(prefix);

    VXCertificateList matches;
    for (const VXCertificatePtr& key : keys) {
        const VXString id = key->text(VX_CERT_KEY_ID);
        const bool repeats = !matches.empty() && matches.back()->text(VX_CERT_KEY_ID) == id;
        if (!id.isEmpty() && id.view().ends_with(digits) && !repeats)
            matches.push_back(key);
    }
    if (matches.size() == 1)
        keys = matches;
}

/// The public certificates of `kind` that `name` means.
VXCertificateList findNamedSigners(ZipOptions& options, const VXString& name, VXUINT32 kind)
{
    const bool isOpenPGP = kind == CertStoreMgr::FIND_OPENPGP;
    const VXUINT32 rules = isOpenPGP ? 0 : options.getOptInt32(VX_OPT_SIGN_STRICT_FLAGS);
    VXCertificateList signers;
    getCertStoreMgr(options).findPublicCert(name, signers, kind, rules);
    if (isOpenPGP)
        narrowByKeyId(signers, name);
    return signers;
}

void requireNamedSigner(ZipOptions& options, const char* value, bool report)
{
    if (*value == kCertificateFileMark) {
        if (const auto file = openCertificateFile(options, value + 1))
            options.verifySignerStore->append(file);
        else if (report)
            reportError(ERR_CANNOT_OPEN_CERTIFICATE, VXString(value + 1));
        return;
    }

    const VXString name(value);
    VXCertificateList signers = findNamedSigners(options, name, signerType(options));
    // Unless an option said so, the archive's format is known only once it is opened: a name that no certificate
    // has may be that of the OpenPGP key of a message.
    if (signers.empty() && signerType(options) != CertStoreMgr::FIND_OPENPGP)
        signers = findNamedSigners(options, name, CertStoreMgr::FIND_OPENPGP);
    if (report && signers.size() != 1)
        reportError(signers.empty() ? ERR_CERTIFICATE_NOT_FOUND : ERR_MULTIPLE_CERTIFICATES, name);
    for (VXCertificate* signer : signers)
        options.verifySignerStore->add(signer);
}

void requireSigners(ZipOptions& options, const char* value, bool report)
{
    if (!options.verifySignerStore)
        options.verifySignerStore = vxCreateCertificateStore(options.session, VX_STORE_MEMORY);
    forEachName(options, OPT_VERIFYSIGNER, value, report,
                [&](const char* name) { requireNamedSigner(options, name, report); });
}

VXUINT32 verifySigner(ZipOptions& options, const char* value)
{
    requireSigners(options, value, true);
    options.optionData->addStringItem(options.profileIds().verifySigners, VXString(value).c_str());
    return 0;
}

VXUINT32 verifyNoSigner(ZipOptions& options, const char*)
{
    options.verifySignerStore.release();
    options.optionData->clearStringList(options.profileIds().verifySigners);
    return 0;
}

template <VXString SecuritySettings::*Field, VX_SESSION_PATH Path>
VXUINT32 useKeyRing(ZipOptions& options, const char* value)
{
    options.*Field = VXString(value);
    options.session->setPath(options.*Field, Path);
    return 0;
}

constexpr OptionEntry kEntries[] = {
    {OPT_AUTHENTICATE, store<VX_OPT_AUTHENTICATE, true>, store<VX_OPT_AUTHENTICATE, false>},
    {OPT_CERTIFICATE, useSigner, useNoSigner},
    {OPT_CRL, checkRevocation, restoreUnlocked<kRevocationSwitches>},
    {OPT_HASH, chooseHash, unlessLocked<VX_LOCK_SIGN_HASH, chooseNoHash>},
    {OPT_KEYFILE, required<assignText<&ZipOptions::keyFile>>},
    {OPT_PGPPUBLICKEY,
     required<useKeyRing<&ZipOptions::pgpPublicKeyRing, VX_SESSION_PATH_PGP_PUBLIC_RING>, ERR_UNKNOWN_SUB_OPTION>},
    {OPT_PGPSECRETKEY,
     required<useKeyRing<&ZipOptions::pgpSecretKeyRing, VX_SESSION_PATH_PGP_SECRET_RING>, ERR_UNKNOWN_SUB_OPTION>},
    {OPT_PKCS11, store<VX_OPT_PKCS11, true>, store<VX_OPT_PKCS11, false>},
    {OPT_SIGN, sign, unlessLocked<VX_LOCK_SIGN_METHODS, signNothing>},
    {OPT_STRICT, checkStrictly, restoreUnlocked<kStrictSwitches>},
    {OPT_TS, ifValue<setTimestampServer>, setTimestampServer},
    {OPT_VERIFYSIGNER, required<verifySigner, ERR_UNKNOWN_SUB_OPTION>, verifyNoSigner},
};

} // namespace

constinit const OptionFamily kSigningOptions = kEntries;

void loadConfiguredSigners(ZipOptions& options, bool report)
{
    for (const VXString& value : options.getOptStrings(options.profileIds().verifySigners)) {
        if (!value.isEmpty())
            requireSigners(options, vxNarrow(value).c_str(), report);
    }
}
