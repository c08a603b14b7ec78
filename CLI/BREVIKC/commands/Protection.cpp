/*
 * Brings the encryption and signing settings into line with policy, with the passphrase at hand
 * and with the archive type. checkPolicy only refuses, whereas checkPassword and
 * checkProtectionApplies may also switch encryption off. Encryption is set in two places, the item
 * options and the archive options, and both are changed together. A passphrase that was announced
 * but is still empty satisfies checkPolicy, because checkPassword is what asks for it.
 */
#include "BREVIKC/commands/Protection.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"

namespace {

bool wantsPassphrase(const ZipOptions& options)
{
    const ProfileIds& ids = options.profileIds();
    // The traditional method counts as needing a passphrase even without the flag.
    return options.isOptOn(ids.algorithm) && ((options.getOptInt32(ids.encryptOptions) & VX_ENCRYPT_FLAG_PASSWORD) ||
                                              options.getOptInt32(ids.algorithm) == VX_ENCRYPT_METHOD_TRADITIONAL);
}

/// Leaves the encryption for recipients, if there is any. `target` is item or archive options.
template <class Options>
void dropPassphrase(Options& target)
{
    VXUINT32 keyLength = 0;
    VXUINT32 flags = 0;
    const VX_ENCRYPT_METHOD method = target.getEncryptMethod(&keyLength, &flags);
    // With certificates present, method and key length stay and only the passphrase flag goes;
    // otherwise no way to unlock the data would remain, so encryption is turned off.
    if (flags & VX_ENCRYPT_FLAG_CERTIFICATE)
        target.setEncryptMethod(method, keyLength, flags & ~VX_ENCRYPT_FLAG_PASSWORD);
    else
        target.setEncryptMethod(VX_ENCRYPT_METHOD_NONE, 0, 0);
}

template <class Options>
bool encrypts(const Options& target)
{
    VXUINT32 keyLength = 0;
    VXUINT32 flags = 0;
    return target.getEncryptMethod(&keyLength, &flags) != VX_ENCRYPT_METHOD_NONE;
}

} // namespace

void checkPolicy(ZipFile& zip)
{
    const ZipOptions& options = zip.options();
    const ProfileIds& ids = options.profileIds();
    // A lock binds only while its option is also switched on.
    const bool mustEncrypt = options.isLocked(VX_LOCK_ENCRYPT) && options.isOptOn(ids.algorithm);
    const bool mustSign = options.isLocked(VX_LOCK_SIGN) && options.isOptOn(VX_OPT_SIGN_METHODS);

    // One of the three is enough: a passphrase still to be asked for, one already there, or
    // recipients.
    if (mustEncrypt && !options.passwordGiven && options.password.isEmpty() && !options.recipientStore)
        failCommand(ERR_POLICY_NEEDS_ENCRYPTION);
    if (mustSign && !options.getOptObject<VXCertificate>(ids.signCertificate))
        failCommand(ERR_POLICY_NEEDS_SIGNATURE);
    if ((mustEncrypt || mustSign) && !zip.isZip() && zip.type() != VX_ARCHIVE_TYPE_OPENPGP)
        failCommand(ERR_POLICY_NEEDS_ZIP_OR_PGP);
}

void checkPassword(ZipFile& zip)
{
    ZipOptions& options = zip.options();
    const VXUINT32 minimum = options.getOptInt32(VX_OPT_PASSPHRASE_MIN_LENGTH);
    if ((!zip.isZip() && !options.isPGP()) || !wantsPassphrase(options))
        return;
    // The exchange clears the flag, so a later call asks again only if the passphrase is shorter
    // than the minimum.
    if (!std::exchange(options.passwordGiven, false) && options.password.size() >= minimum)
        return;

    // With a minimum of 8, a passphrase of 5 characters brings the message and another prompt. A
    // missing one is asked for without the message, and an empty answer leaves the loop.
    while (options.password.isEmpty() || options.password.size() < minimum) {
        if (!options.password.isEmpty()) {
            printErrorFormat(L"Current security policy requires a minimum %1!lu!-character passphrase.\n"
                             L"If you forget your passphrase, you will not be able to access this file again.\n",
                             minimum);
        }
        options.password = getInput().getPassword(true);
        if (options.password.isEmpty())
            break;
    }
    if (!options.password.isEmpty())
        return;

    // Under the lock, going on without a passphrase is allowed only if there are recipients to
    // encrypt for.
    if (options.isLocked(VX_LOCK_ENCRYPT) && !options.recipientStore)
        failCommand(ERR_POLICY_NEEDS_ENCRYPTION);
    reportWarning(WARN_EMPTY_PASSPHRASE);
    dropPassphrase(*zip.itemOptions());
    dropPassphrase(*vx_qi<VXArchiveOptionsCD>(zip.archiveOptions()));
}

void checkProtectionApplies(ZipFile& zip)
{
    if (zip.isZip() || zip.type() == VX_ARCHIVE_TYPE_OPENPGP)
        return;
    if (zip.options().isSigning())
        reportWarning(WARN_CANNOT_SIGN_FILE, zip.name());
    auto& directory = *vx_qi<VXArchiveOptionsCD>(zip.archiveOptions());
    // Settings that encrypt nothing need neither warning nor change.
    if (!encrypts(*zip.itemOptions()) && !encrypts(directory))
        return;
    // One warning covers both settings, and both are cleared even if only one of them encrypts.
    reportWarning(WARN_ALGORITHM_NOT_AVAILABLE, L"none");
    zip.itemOptions()->setEncryptMethod(VX_ENCRYPT_METHOD_NONE, 0, 0);
    directory.setEncryptMethod(VX_ENCRYPT_METHOD_NONE, 0, 0);
}
