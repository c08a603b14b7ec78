#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/ProcessOption.h"
#include "BREVIKC/options/Validation.h"
#include "BREVIKC/options/ZipOptions.h"

#include <Arcavel/VXContingencyKey.h>
#include <Arcavel/VXHash.h>

namespace {

constexpr std::pair<DigestKind, VX_HASH_ALG> kDigests[] = {
    {DIGEST_MD5, VX_HASH_ALG_MD5},       {DIGEST_SHA1, VX_HASH_ALG_SHA1},     {DIGEST_SHA256, VX_HASH_ALG_SHA256},
    {DIGEST_SHA384, VX_HASH_ALG_SHA384}, {DIGEST_SHA512, VX_HASH_ALG_SHA512},
};

bool enterFIPSMode(const ZipOptions& options)
{
    VXSession& session = *options.session;
    if (!(session.getFlags() & VX_SESSION_FIPS140_CAPABLE)) {
        if (options.isOptionSpecified(OPT_FIPSMODE))
            printInvalidOption(OPT_FIPSMODE);
        return false;
    }
    session.setFlags(VX_SESSION_FIPS140, 0);
    if (session.getFlags() & VX_SESSION_FIPS140_FAILED) {
        reportError(ERR_FIPS_INITIALIZATION);
        return false;
    }
    return true;
}

void keepApprovedDigests(ZipOptions& options)
{
    for (const auto& [kind, algorithm] : kDigests) {
        if (!vxIsAlgorithmValid(VXUINT32{algorithm}, true))
            options.digestAlgorithm &= ~kind;
    }
    if (options.digestAlgorithm == 0)
        reportError(ERR_FIPS_HASH);
}

void checkWriting(const ZipOptions& options, bool checkAlgorithms)
{
    // Only the verdicts count, not the replacements that come with them.
    const ProfileIds& ids = options.profileIds();
    VXUINT32 hash = options.getOptInt32(ids.signHash);
    VXUINT32 algorithm = options.getOptInt32(ids.algorithm);
    VXUINT32 keyLength = options.getOptInt32(ids.keyLength);
    VXUINT32 approvedCount = 0;

    if (options.isSigning() && vxAdjustSigningAlgorithm(options.session, hash, approvedCount, true))
        reportError(ERR_FIPS_HASH);
    const bool encrypts = options.isOptOn(ids.algorithm) && algorithm != VX_ENCRYPT_METHOD_NONE;
    if (checkAlgorithms && encrypts &&
        vxAdjustEncryptionAlgorithm(options.session, algorithm, keyLength, approvedCount, true))
        reportError(ERR_FIPS_ENCRYPTION);
    if (options.recipientStore && !vxCertStoreEvaluateContingencyKey(options.session, options.recipientStore))
        reportError(ERR_FIPS_RECIPIENT);

    const auto* signer = options.isSigning() ? options.getOptObject<VXCertificate>(ids.signCertificate) : nullptr;
    if (signer && !(signer->getFlags() & VXCertificate::FLAG_CAN_FIPS_SIGN))
        reportError(ERR_FIPS_SIGNER);
}

} // namespace

void checkFIPS140(ZipOptions& options, bool checkAlgorithms)
{
    options.fipsFlag = options.getOptInt32(VX_OPT_FIPS_MODE) == VX_FIPS_MODE_ON && enterFIPSMode(options);
    if (!options.fipsFlag)
        return;

    if (options.cryptAlgorithm == VX_ENCRYPT_METHOD_TRADITIONAL && !options.isOptionSpecified(OPT_PASSWORD))
        options.setOptInt32(options.profileIds().withPassphrase, false);
    if (options.isModifyCommand())
        checkWriting(options, checkAlgorithms);
    else if (options.command == CMD_MESSAGEDIGEST)
        keepApprovedDigests(options);
}
