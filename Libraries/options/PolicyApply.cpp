/*
 * Carries an administrator's policy over to a user's option set. PolicyData::apply is the entry:
 * it finds the option set on both sides, attaches the policy to the program's object, then runs a
 * PolicyCopy through creation, encryption, signing and handling. The steps test bits of the two
 * lock words and copy the settings that those bits govern. When both sides are graphical,
 * copyGraphical also merges the mail bits and that program's own values. Everything is written
 * straight into the user's set, so the order of the steps decides which value stands.
 */
#include "options/PolicyData.h"

#include "options/CLIOptionData.h"
#include "options/GUIOptionData.h"

#include <Arcavel/VXCertConfigData.h>
#include <Arcavel/VXCompressProfile.h>
#include <Arcavel/VXCryptoMethod.h>
#include <Arcavel/VXGUIOptionData.h>

#include <initializer_list>

namespace {

// The part of an encryption option word that is tested for kinds of key; higher bits do not count
// in those tests.
constexpr VXUINT32 kLowByte = 0xFF;
constexpr VXUINT32 kBothKeyKinds = VX_ENCRYPT_FLAG_PASSWORD | VX_ENCRYPT_FLAG_CERTIFICATE;
constexpr VXUINT32 kContingencyMethod = VX_ENCRYPT_METHOD_AES256;
constexpr VXUINT32 kContingencyKeyLength = 256;

VXUINT32 numberOf(VXOptionData& options, VXUINT32 id)
{
    // The getter's status is ignored, so a setting that it does not fill counts as 0, and a copy
    // then writes that 0 to the user.
    VXUINT32 value = 0;
    options.getInt32(id, &value);
    return value;
}

/// Copies the locked values of the policy's option set into the user's, step by step in a fixed order: setters
/// change their neighbours, so a later copy may correct what an earlier one did.
class PolicyCopy {
public:
    // Takes both lock words by value but keeps references to the option sets, which must outlive
    // the object.
    PolicyCopy(VXCommonOptionData& policy, VXCommonOptionData& user, const VXUINT32 (&locks)[2])
        : m_policy(policy), m_user(user), m_main(locks[VX_LOCK_GROUP_MAIN]), m_extra(locks[VX_LOCK_GROUP_EXTRA])
    {}

    bool main(VXUINT32 bit) const { return (m_main & bit) != 0; }
    bool extra(VXUINT32 bit) const { return (m_extra & bit) != 0; }

    // Writes in the order of the list, which matters where a setter changes a neighbour: a key
    // length is listed after its algorithm, so that the policy's length stands.
    void numbers(std::initializer_list<VXUINT32> ids) const
    {
        for (const VXUINT32 id : ids)
            m_user.setInt32(id, numberOf(m_policy, id));
    }
    // A 64-bit value needs its own getter and setter; numbers() would cut it to 32 bits.
    void number64(VXUINT32 id) const
    {
        VXUINT64 value = 0;
        m_policy.getInt64(id, &value);
        m_user.setInt64(id, value);
    }
    void texts(std::initializer_list<VXUINT32> ids) const
    {
        for (const VXUINT32 id : ids) {
            VXCSTR text = nullptr;
            m_policy.getString(id, &text);
            m_user.setString(id, text);
        }
    }
    // Switches a setting on or off as the policy has it, without writing its value. setStatus
    // takes the bits to set and then the bits to clear: a policy that is on gives (bit, 0), one
    // that is off gives (0, bit).
    void status(VXUINT32 id) const
    {
        // A text setting answers its status only through the getter of its own type.
        VXUINT32 word = m_policy.getInt32(id, nullptr);
        if (word & VX_STATUS_NOT_HANDLED)
            word = m_policy.getString(id, nullptr);
        const bool on = (word & VX_STATUS_ON) != 0;
        const VXUINT32 bit = VX_STATUS_ON;
        m_user.setStatus(id, on ? bit : 0, on ? 0 : bit);
    }
    /// Both objects are persistent; the user's takes in the policy's content.
    static void content(const VXPersistMemory* from, VXPersistMemory* to)
    {
        if (!from || !to)
            return;
        // An object that saves to nothing leaves the user's content as it was.
        const VXBuffer blob = from->saveToBuffer();
        if (!blob.isEmpty())
            to->load(blob.base(), blob.size(), 0);
    }

    // The user's set gets a profile of its own instead of the policy's object. It is looked up by
    // the locked profile's name, and created and added when the user has none of that name;
    // content() then brings in the policy's settings.
    void compressProfile() const
    {
        void* object = nullptr;
        m_policy.getObject(VX_OPT_COMPRESS_PROFILE, &object);
        auto* locked = static_cast<VXCompressProfile*>(object);
        if (!locked)
            return;
        VXPtr<VXCompressProfile> own = m_user.findCompressProfile(locked->getName());
        if (!own) {
            own = vxCreateCompressProfile();
            m_user.addCompressProfile(own);
        }
        m_user.setObject(VX_OPT_COMPRESS_PROFILE, own.get());
        content(locked, own.get());
    }

    /// The settings of new archives that come before encryption.
    void creation() const
    {
        if (main(VX_LOCK_COMPRESS_PROFILE))
            compressProfile();
        if (main(VX_LOCK_FIPS_MODE))
            numbers({VX_OPT_POLICY_FIPS_MODE});
        if (extra(VX_LOCK_EXTRA_GUI_CREATE_SWITCH))
            numbers({VX_OPT_GUI_CREATE_SWITCH});
    }

    /// Both encryption profiles and their checks. `contingencyKeys`: the policy delivers keys of the administrator.
    void encryption(bool contingencyKeys) const
    {
        if (extra(VX_LOCK_EXTRA_PGP_ENCRYPT_ALGORITHM))
            numbers({VX_OPT_PGP_ENCRYPT_ALGORITHM, VX_OPT_PGP_ENCRYPT_KEY_LENGTH});
        if (extra(VX_LOCK_EXTRA_PGP_ENCRYPT_OPTIONS))
            numbers({VX_OPT_PGP_ENCRYPT_OPTIONS});
        // Runs after the two copies above, so that it also corrects a locked algorithm or option
        // word that does not suit recipients' keys.
        if (extra(VX_LOCK_EXTRA_PGP_REQUIRE_RECIPIENTS))
            vxRequirePersonal(&m_user, true);

        // The argument is read before encryptionMethod copies anything, so it is still the user's
        // former method. Read after the copy, it would be the policy's, and the tests for the
        // traditional cipher would answer another question.
        encryptionMethod(numberOf(m_user, VX_OPT_ENCRYPT_ALGORITHM));
        if (main(VX_LOCK_ENCRYPT_STRICT)) {
            numbers({VX_OPT_ENCRYPT_STRICT, VX_OPT_ENCRYPT_STRICT_FLAGS});
            texts({VX_OPT_ENCRYPT_FILTER_ISSUER, VX_OPT_ENCRYPT_FILTER_SUBJECT});
        }
        if (main(VX_LOCK_ENCRYPT_CHECK_CRL))
            numbers({VX_OPT_ENCRYPT_CHECK_CRL});
        if (main(VX_LOCK_PASSPHRASE_RULES)) {
            numbers({VX_OPT_PASSPHRASE_ENFORCE});
            // Relies on the ids between these two being consecutive: an id added in the range is
            // copied under this lock as well.
            for (VXUINT32 id = VX_OPT_PASSPHRASE_MIN_LENGTH; id <= VX_OPT_PASSPHRASE_MAX_REPEAT; ++id)
                numbers({id});
        }
        // The administrator's keys cannot open the traditional cipher. The user's method as it is now counts, so that
        // a cipher that the policy has just locked is not replaced.
        if (contingencyKeys && numberOf(m_user, VX_OPT_ENCRYPT_ALGORITHM) == VX_ENCRYPT_METHOD_TRADITIONAL) {
            // The method goes first and the length second, so that 256 stands whatever the
            // method's setter does to the length.
            m_user.setInt32(VX_OPT_ENCRYPT_ALGORITHM, kContingencyMethod);
            m_user.setInt32(VX_OPT_ENCRYPT_KEY_LENGTH, kContingencyKeyLength);
        }
        // Comes last because it judges the method and key kinds that the user ends up with, after
        // the locked values and the contingency change.
        if (extra(VX_LOCK_EXTRA_REQUIRE_RECIPIENTS))
            vxRequirePersonal(&m_user, false);
    }

    /// Both signing profiles and their checks.
    void signing() const
    {
        if (extra(VX_LOCK_EXTRA_PGP_SIGN_HASH))
            numbers({VX_OPT_PGP_SIGN_HASH});
        if (main(VX_LOCK_SIGN_HASH))
            numbers({VX_OPT_SIGN_HASH});
        if (main(VX_LOCK_SIGN_METHODS))
            numbers({VX_OPT_SIGN_METHODS});
        if (main(VX_LOCK_SIGN_STRICT)) {
            numbers({VX_OPT_SIGN_STRICT, VX_OPT_SIGN_STRICT_FLAGS});
            texts({VX_OPT_SIGN_FILTER_ISSUER, VX_OPT_SIGN_FILTER_SUBJECT});
        }
        if (main(VX_LOCK_SIGN_CHECK_CRL))
            numbers({VX_OPT_SIGN_CHECK_CRL});
        if (extra(VX_LOCK_EXTRA_TIMESTAMP_URL))
            texts({VX_OPT_TIMESTAMP_URL});
    }

    /// Extraction, the scanner, wiping, and the switches that turn encryption, signing and moving on or off.
    void handling() const
    {
        if (main(VX_LOCK_EXTRACT_CHECK_CRL))
            numbers({VX_OPT_EXTRACT_CHECK_CRL});
        if (main(VX_LOCK_VIRUS_SCAN)) {
            texts({VX_OPT_SCAN_PROGRAM});
            // The status follows the program text, so that the policy's status stands whatever the
            // text's setter did to it.
            status(VX_OPT_SCAN_PROGRAM);
            texts({VX_OPT_SCAN_ARGUMENTS, VX_OPT_SCAN_DESCRIPTION});
            numbers({VX_OPT_SCAN_SWITCH});
        }
        if (main(VX_LOCK_FILE_WIPE))
            numbers({VX_OPT_FILE_WIPE});
        if (main(VX_LOCK_ENCRYPT_DIRECTORY))
            numbers({VX_OPT_ENCRYPT_DIRECTORY, VX_OPT_COMPRESS_DIRECTORY});
        // Only the on or off state is copied here; encryption() has already settled the method.
        // The lock for signing below works the same way.
        if (main(VX_LOCK_ENCRYPT))
            status(VX_OPT_ENCRYPT_ALGORITHM);
        if (main(VX_LOCK_SIGN))
            status(VX_OPT_SIGN_METHODS);
        if (main(VX_LOCK_MOVE))
            numbers({VX_OPT_MOVE, VX_OPT_MOVE_ENCRYPTED});
    }

private:
    /// The X.509 method, key length and option bits, which depend on the method that the user had, `method`.
    void encryptionMethod(VXUINT32 method) const
    {
        if (main(VX_LOCK_ENCRYPT_ALGORITHM))
            numbers({VX_OPT_ENCRYPT_ALGORITHM, VX_OPT_ENCRYPT_KEY_LENGTH});
        // With unlocked options the user's word stays, with one exception: the method is locked,
        // the user did not have the traditional cipher, and the low byte is now 0. A word of 0x100
        // is such a case, as 0x100 & 0xFF is 0. The policy's options then come along, so that the
        // locked method is not left without a kind of key. The word is read after the method was
        // copied and so includes what that setter changed.
        if (!main(VX_LOCK_ENCRYPT_OPTIONS)) {
            if (main(VX_LOCK_ENCRYPT_ALGORITHM) && method != VX_ENCRYPT_METHOD_TRADITIONAL &&
                (numberOf(m_user, VX_OPT_ENCRYPT_OPTIONS) & kLowByte) == 0)
                numbers({VX_OPT_ENCRYPT_OPTIONS});
            return;
        }
        numbers({VX_OPT_ENCRYPT_OPTIONS});
        const VXUINT32 options = numberOf(m_policy, VX_OPT_ENCRYPT_OPTIONS);
        // Options that ask for more than the traditional cipher need the policy's method, even
        // when the method itself is not locked. For a user on the traditional cipher, policy
        // options of 0 skip this copy, and 0x100 makes it, but the next test then puts the
        // traditional cipher back because the low byte is 0. With 0x1 the policy's method stays.
        if (options != 0 && method == VX_ENCRYPT_METHOD_TRADITIONAL)
            numbers({VX_OPT_ENCRYPT_ALGORITHM, VX_OPT_ENCRYPT_KEY_LENGTH});
        if ((options & kLowByte) == 0)
            m_user.setInt32(VX_OPT_ENCRYPT_ALGORITHM, VX_ENCRYPT_METHOD_TRADITIONAL);
    }

    VXCommonOptionData& m_policy;
    VXCommonOptionData& m_user;
    const VXUINT32 m_main;
    const VXUINT32 m_extra;
};

/// Which bits of the graphical program's mail-attachment word a lock holds.
struct MailLockRow {
    VX_LOCK_GROUP group;
    VXUINT32 lock; ///< 0: always.
    VXUINT32 bits;
};

// No bit stands in two rows, so their order does not matter. The row with lock 0 follows the
// policy whenever copyGraphical runs. VX_GUI_LOCK_MAIL_PATTERNS also governs the size and patterns
// copied after the word.
constexpr MailLockRow kMailLocks[] = {
    {VX_LOCK_GROUP_MAIN, 0x10000, 0x1},
    {VX_LOCK_GROUP_MAIN, 0x20000, 0x10},
    {VX_LOCK_GROUP_MAIN, 0x40000, 0x20},
    {VX_LOCK_GROUP_MAIN, 0x80000, 0x8},
    {VX_LOCK_GROUP_MAIN, VX_GUI_LOCK_MAIL_PATTERNS, 0x200000},
    {VX_LOCK_GROUP_MAIN, 0x400000, 0x100},
    {VX_LOCK_GROUP_MAIN, 0x800000, 0x80},
    {VX_LOCK_GROUP_MAIN, 0x2000000, 0x4},
    {VX_LOCK_GROUP_MAIN, 0x10000000, 0x200 | 0x400},
    {VX_LOCK_GROUP_MAIN, 0, 0x1000 | 0x20000 | 0x40000 | 0x80000},
    // The group 0x1a000 follows the policy's own bits, as the others do.
    {VX_LOCK_GROUP_MAIN, 0x20000000, 0x4000 | 0x1a000},
    {VX_LOCK_GROUP_EXTRA, 0x20, 0x2},
    {VX_LOCK_GROUP_EXTRA, 0x40, 0x40},
};

/// The settings of the graphical program: its mail-attachment word, then its own values.
void copyGraphical(const PolicyCopy& copy, VXCommonOptionData& policy, VXCommonOptionData& user,
                   const VXUINT32 (&locks)[2])
{
    const VXUINT32 locked = numberOf(policy, VX_GUI_OPT_MAIL_FLAGS);
    VXUINT32 set = 0;
    VXUINT32 clear = 0;
    // Each bit that a lock holds goes into either set or clear; the user keeps the others.
    // Example: policy word 0x1, user word 0x30, locks 0x10000 and 0x20000 in the main group. Then
    // set is 0x1 and clear is 0x10 plus 0xE1000 from the row without a lock, and the user's word
    // becomes 0x20 | 0x1 = 0x21.
    for (const MailLockRow& row : kMailLocks) {
        if (row.lock != 0 && !(locks[row.group] & row.lock))
            continue;
        set |= locked & row.bits;
        clear |= ~locked & row.bits;
    }
    user.setInt32(VX_GUI_OPT_MAIL_FLAGS, (numberOf(user, VX_GUI_OPT_MAIL_FLAGS) & ~clear) | set);

    if (copy.main(VX_GUI_LOCK_MAIL_PATTERNS)) {
        copy.number64(VX_GUI_OPT_MAIL_MIN_SIZE);
        copy.texts({VX_GUI_OPT_MAIL_COMPRESS_PATTERN, VX_GUI_OPT_MAIL_SKIP_PATTERN});
    }
    if (copy.extra(VX_GUI_LOCK_EXTRA_MAIL_DOMAINS))
        copy.texts({VX_GUI_OPT_MAIL_COMPRESS_DOMAINS, VX_GUI_OPT_MAIL_SKIP_DOMAINS});
    if (copy.main(VX_GUI_LOCK_FLAGS))
        copy.numbers({88, 89, 90, 91, 93, 137, 95, 96, 97, 177, VX_GUI_OPT_NO_SHARE, 143, VX_GUI_OPT_SHOW_LOG,
                      VX_GUI_OPT_RECENT_LENGTH});
    if (copy.main(VX_GUI_LOCK_OFFICE)) {
        copy.numbers({VX_GUI_OPT_OFFICE_FLAGS});
        copy.texts({VX_GUI_OPT_OFFICE_FILTER});
    }
    if (copy.main(VX_GUI_LOCK_TEMP_DELETE))
        copy.numbers({VX_GUI_OPT_TEMP_DELETE});
    if (copy.extra(VX_GUI_LOCK_EXTRA_EXPIRY)) {
        copy.numbers({VX_GUI_OPT_EXPIRY_WARNINGS});
        copy.texts({VX_GUI_OPT_EXPIRY_THRESHOLDS});
    }
    // This lock and the next two govern general options, yet they are applied only here, so only
    // when both sides are graphical.
    if (copy.extra(VX_LOCK_EXTRA_SMART_CARD))
        copy.numbers({VX_OPT_ENCRYPT_SMART_CARD});
    if (copy.extra(VX_LOCK_EXTRA_WIN2K))
        copy.numbers({VX_OPT_ENCRYPT_WIN2K});
    if (copy.extra(VX_LOCK_EXTRA_CRL_FLAGS))
        copy.numbers({VX_OPT_CRL_FLAGS});
    if (copy.extra(VX_GUI_LOCK_EXTRA_MAIL_EXTENSION))
        copy.texts({VX_GUI_OPT_MAIL_EXTENSION});
}

} // namespace

VXCommonOptionData* vxRequirePersonal(VXCommonOptionData* options, bool forOpenPGP)
{
    if (!options)
        return options;
    if (!forOpenPGP)
        options->setInt32(VX_OPT_LEGACY_COMPATIBLE, 0);
    // The same rules serve both profiles; only the ids differ. The legacy switch above belongs to
    // the ZIP side alone.
    const VXUINT32 algorithmId = forOpenPGP ? VX_OPT_PGP_ENCRYPT_ALGORITHM : VX_OPT_ENCRYPT_ALGORITHM;
    const VXUINT32 keyLengthId = forOpenPGP ? VX_OPT_PGP_ENCRYPT_KEY_LENGTH : VX_OPT_ENCRYPT_KEY_LENGTH;
    const VXUINT32 optionsId = forOpenPGP ? VX_OPT_PGP_ENCRYPT_OPTIONS : VX_OPT_ENCRYPT_OPTIONS;
    VXUINT32 algorithm = numberOf(*options, algorithmId);
    VXUINT32 keyLength = numberOf(*options, keyLengthId);
    const VXUINT32 keyKinds = numberOf(*options, optionsId) & kLowByte;

    // The traditional cipher and the two weak ones cannot carry recipients' keys.
    if (algorithm >= VX_ENCRYPT_METHOD_TRADITIONAL && algorithm <= VX_ENCRYPT_METHOD_AE2) {
        // A length of 128 or 192 is kept with the matching AES; any other length, 0 included,
        // becomes 256. So AE2 with 192 turns into AES192 with 192, and the traditional cipher with
        // 0 into AES256 with 256.
        if (keyLength == 128)
            algorithm = VX_ENCRYPT_METHOD_AES128;
        else if (keyLength == 192)
            algorithm = VX_ENCRYPT_METHOD_AES192;
        else {
            algorithm = VX_ENCRYPT_METHOD_AES256;
            keyLength = 256;
        }
        options->setInt32(algorithmId, algorithm);
        options->setInt32(keyLengthId, keyLength);
    }
    // Certificates alone, or both kinds, stay as they are. A passphrase alone, or a low byte of 0,
    // becomes both kinds, so a passphrase remains possible.
    if (keyKinds != VX_ENCRYPT_FLAG_CERTIFICATE && keyKinds != kBothKeyKinds)
        options->setInt32(optionsId, kBothKeyKinds);
    return options;
}

VXUINT32 PolicyData::apply(VXObject* object, VXUINT32 /*flags: only the graphical program's mail bits use them*/)
{
    VX_RAISE_IF(!object, VX_E_INVALID_PARAMETER);
    // Both option sets must be there before anything is attached or written. A policy without one
    // gives VX_E_FAIL and leaves the user's object untouched.
    auto* policy = m_options ? vx_qi<VXCommonOptionData>(m_options) : nullptr;
    auto* user = vx_qi<VXCommonOptionData>(object);
    if (!policy || !user)
        return VX_E_FAIL;
    if (auto* program = vx_qi<GUIOptionData>(object))
        program->setPolicyData(this);
    if (auto* program = vx_qi<CLIOptionData>(object))
        program->setPolicyData(this);

    const PolicyCopy copy(*policy, *user, m_locks);
    copy.creation();
    copy.encryption(static_cast<bool>(m_keys));
    copy.signing();
    copy.handling();
    if (copy.main(VX_LOCK_CERT_CONFIG))
        PolicyCopy::content(vx_qi<VXPersistMemory>(vx_qi<VXCertConfigData>(m_options)),
                            vx_qi<VXPersistMemory>(vx_qi<VXCertConfigData>(object)));
    if (vx_qi<VXGUIOptionData>(m_options) && vx_qi<VXGUIOptionData>(object))
        copyGraphical(copy, *policy, *user, m_locks);
    // Repeated after all the copies, so that none of them can leave the legacy-compatible archive
    // switched on when the policy delivers keys.
    if (m_keys)
        user->setInt32(VX_OPT_LEGACY_COMPATIBLE, 0);
    return VX_S_OK;
}
