/*
 * Maps option ids to lock bits through one constant table and answers a policy's lock queries from
 * two sets of 32-bit words, one for full and one for partial locks, indexed by lock group. The
 * calls by option id go through `findRow` to learn which word and which bit to touch. The calls by
 * group skip the table and work on whole words of `m_locks`, so they leave `m_partialLocks` as it
 * is. Options that share a row are locked and unlocked together.
 */
#include "options/PolicyData.h"

#include <Arcavel/VXGUIOptionData.h>

#include <array>

namespace {

/// The options that one lock bit holds. A list-valued option also has a partial-lock bit at the same place.
struct LockRow {
    // Index into both `m_locks` and `m_partialLocks`; `bit` has a meaning only together with it.
    VX_LOCK_GROUP group;
    VXUINT32 bit;
    // When false, a partial lock is neither stored nor reported for the row's options.
    bool partial;
    std::array<VXUINT16, 3> ids; ///< Unused places repeat the first id.
};

// Takes one to three ids: an empty list has no first id to repeat, and a fourth would be dropped.
// Repeating the first id instead of leaving zeros keeps a lookup of id 0 from matching a row with
// unused places.
constexpr LockRow row(VXUINT32 bit, std::initializer_list<VXUINT16> ids, bool partial = false,
                      VX_LOCK_GROUP group = VX_LOCK_GROUP_MAIN)
{
    LockRow result{group, bit, partial, {}};
    for (std::size_t index = 0; index < result.ids.size(); ++index)
        result.ids[index] = index < ids.size() ? ids.begin()[index] : *ids.begin();
    return result;
}

constexpr LockRow extra(VXUINT32 bit, std::initializer_list<VXUINT16> ids, bool partial = false)
{
    return row(bit, ids, partial, VX_LOCK_GROUP_EXTRA);
}

constexpr bool kPartial = true;

// Options of the graphical program keep their bits here, so that a policy written for it reads the same.
constexpr LockRow kLockRows[] = {
    row(VX_LOCK_COMPRESS_PROFILE, {VX_OPT_COMPRESS_PROFILE}),
    row(VX_LOCK_ENCRYPT_ALGORITHM, {VX_OPT_ENCRYPT_ALGORITHM, VX_OPT_ENCRYPT_KEY_LENGTH}),
    row(VX_LOCK_ENCRYPT_OPTIONS, {VX_OPT_ENCRYPT_OPTIONS}),
    row(VX_LOCK_SIGN_HASH, {VX_OPT_SIGN_HASH}),
    row(VX_LOCK_SIGN_METHODS, {VX_OPT_SIGN_METHODS}),
    row(VX_LOCK_VIRUS_SCAN, {VX_OPT_SCAN_PROGRAM}),
    row(VX_LOCK_CERT_CONFIG, {VX_OPT_CERT_CONFIG}),
    row(VX_LOCK_ENCRYPT_DIRECTORY, {VX_OPT_ENCRYPT_DIRECTORY}),
    row(VX_LOCK_ENCRYPT_STRICT, {VX_OPT_ENCRYPT_STRICT}),
    row(VX_LOCK_SIGN_STRICT, {VX_OPT_SIGN_STRICT}),
    row(VX_LOCK_FILE_WIPE, {VX_OPT_FILE_WIPE}),
    row(VX_LOCK_ENCRYPT_CHECK_CRL, {VX_OPT_ENCRYPT_CHECK_CRL}),
    row(VX_LOCK_ENCRYPT, {VX_OPT_ENCRYPT}, kPartial),
    row(VX_LOCK_SIGN, {VX_OPT_SIGN}, kPartial),
    row(VX_LOCK_SIGN_CHECK_CRL, {VX_OPT_SIGN_CHECK_CRL}),
    row(VX_LOCK_EXTRACT_CHECK_CRL, {VX_OPT_EXTRACT_CHECK_CRL}),
    row(0x10000, {165}, kPartial),
    row(0x20000, {167}, kPartial),
    row(0x40000, {172}, kPartial),
    row(0x80000, {164}, kPartial),
    row(VX_GUI_LOCK_MAIL_PATTERNS,
        {VX_GUI_OPT_MAIL_COMPRESS_PATTERN, VX_GUI_OPT_MAIL_MIN_SIZE, VX_GUI_OPT_MAIL_SKIP_PATTERN}),
    row(VX_LOCK_PASSPHRASE_RULES, {VX_OPT_PASSPHRASE_ENFORCE}),
    row(0x400000, {168}, kPartial),
    row(0x800000, {171}, kPartial),
    row(VX_GUI_LOCK_FLAGS, {88}),
    row(0x2000000, {170}, kPartial),
    row(VX_LOCK_MOVE, {VX_OPT_MOVE, VX_OPT_MOVE_ENCRYPTED}),
    row(VX_GUI_LOCK_TEMP_DELETE, {VX_GUI_OPT_TEMP_DELETE}),
    row(0x10000000, {166}, kPartial),
    row(0x20000000, {169}),
    row(VX_LOCK_FIPS_MODE, {VX_OPT_FIPS_MODE, VX_OPT_POLICY_FIPS_MODE}),
    row(VX_GUI_LOCK_OFFICE, {VX_GUI_OPT_OFFICE_FILTER, VX_GUI_OPT_OFFICE_FLAGS}),
    extra(VX_GUI_LOCK_EXTRA_EXPIRY, {VX_GUI_OPT_EXPIRY_WARNINGS}),
    extra(VX_LOCK_EXTRA_SMART_CARD, {VX_OPT_ENCRYPT_SMART_CARD}),
    extra(VX_LOCK_EXTRA_WIN2K, {VX_OPT_ENCRYPT_WIN2K}),
    extra(VX_GUI_LOCK_EXTRA_MAIL_EXTENSION, {VX_GUI_OPT_MAIL_EXTENSION}),
    extra(0x20, {173}, kPartial),
    extra(0x40, {174}, kPartial),
    extra(VX_LOCK_EXTRA_PGP_ENCRYPT_ALGORITHM, {VX_OPT_PGP_ENCRYPT_ALGORITHM, VX_OPT_PGP_ENCRYPT_KEY_LENGTH}),
    extra(VX_LOCK_EXTRA_PGP_ENCRYPT_OPTIONS, {VX_OPT_PGP_ENCRYPT_OPTIONS}),
    extra(VX_LOCK_EXTRA_PGP_SIGN_HASH, {VX_OPT_PGP_SIGN_HASH}),
    extra(VX_LOCK_EXTRA_GUI_CREATE_SWITCH, {VX_OPT_GUI_CREATE_SWITCH}),
    extra(VX_LOCK_EXTRA_TIMESTAMP_URL, {VX_OPT_TIMESTAMP_URL}),
    extra(VX_GUI_LOCK_EXTRA_UNHELD_LIST, {196}),
    extra(VX_LOCK_EXTRA_CRL_FLAGS, {VX_OPT_CRL_FLAGS}),
    extra(VX_GUI_LOCK_EXTRA_MAIL_DOMAINS, {VX_GUI_OPT_MAIL_COMPRESS_DOMAINS, VX_GUI_OPT_MAIL_SKIP_DOMAINS}),
};

// Searches the rows in order, so an id listed twice would be answered by the first. Ids are
// compared as 32-bit values: 0x100A5 does not match 165 (0xA5). Returns null for an option that no
// row holds.
const LockRow* findRow(VXUINT32 id)
{
    for (const LockRow& lock : kLockRows)
        for (const VXUINT16 held : lock.ids)
            if (held == id)
                return &lock;
    return nullptr;
}

} // namespace

VXUINT32 PolicyData::getLockGroupFlags(VXUINT32 group) const
{
    // The bound keeps the caller's number inside the array; an unknown group reads as having no
    // locks.
    return group <= VX_LOCK_GROUP_EXTRA ? m_locks[group] : 0;
}

// Clears before it sets, so a bit in both masks ends up set: a word of 0x5 with set 0x2 and clear
// 0x4 becomes 0x3. An unknown group is ignored.
void PolicyData::setLockGroupFlags(VXUINT32 group, VXUINT32 set, VXUINT32 clear)
{
    if (group <= VX_LOCK_GROUP_EXTRA)
        m_locks[group] = set | (m_locks[group] & ~clear);
}

void PolicyData::setLockGroupFlags(VXUINT32 group, VXUINT32 flags)
{
    if (group <= VX_LOCK_GROUP_EXTRA)
        m_locks[group] = flags;
}

VXUINT32 PolicyData::getLockStatus(VXUINT32 id) const
{
    const LockRow* lock = findRow(id);
    if (!lock)
        return 0;
    VXUINT32 status = (m_locks[lock->group] & lock->bit) ? VXUINT32{VX_STATUS_LOCKED} : 0;
    // The two locks are independent, so the status can carry both flags at once.
    if (lock->partial && (m_partialLocks[lock->group] & lock->bit))
        status |= VX_STATUS_PARTIALLY_LOCKED;
    return status;
}

VXUINT32 PolicyData::setLockStatus(VXUINT32 id, VXUINT32 set, VXUINT32 clear)
{
    const LockRow* lock = findRow(id);
    if (!lock)
        return 0;
    // Clearing comes first here too, so a status named in both masks ends up set.
    const auto change = [&](VXUINT32& word, VXUINT32 status) {
        if (clear & status)
            word &= ~lock->bit;
        if (set & status)
            word |= lock->bit;
    };
    change(m_locks[lock->group], VX_STATUS_LOCKED);
    if (lock->partial)
        change(m_partialLocks[lock->group], VX_STATUS_PARTIALLY_LOCKED);
    return 0;
}
