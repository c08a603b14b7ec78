/*
 * Checks how stored options become the settings of a single operation. Most tests store numbers
 * first and then call init, which hands new archive and item options to initOptions, where the
 * flags choose between creating, encrypting, OpenPGP and extracting. Results are read from those
 * two objects, or from the session for revocation checks. The FIPS test leaves this path and looks
 * at how the stored values themselves are rewritten.
 */
#include "OptionsTesting.h"

#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXCompressProfile.h>
#include <Arcavel/VXItemFilter.h>
#include <Arcavel/VXItemOptions.h>

namespace {

/// A method, its key length and its flags.
using Cipher = std::tuple<VXUINT32, VXUINT32, VXUINT32>;

// Serves archive and item options alike, as both return the method and give the other two through
// pointers. The tuple starts as zeros, and Cipher(0, 0, 0) stands for no encryption in the tests.
Cipher cipherOf(const auto& options)
{
    Cipher cipher;
    get<0>(cipher) = options.getEncryptMethod(&get<1>(cipher), &get<2>(cipher));
    return cipher;
}

class OperationOptions : public OptionsTest {
protected:
    // Values go in one by one in the order given, which matters because a setter may change its
    // neighbours.
    void set(std::initializer_list<std::pair<VXUINT32, VXUINT32>> values)
    {
        for (const auto& [id, value] : values)
            ASSERT_EQ(m_options->setInt32(id, value), 0u) << id;
    }

    // Both targets are created anew, so nothing lingers in them from an earlier call, while
    // m_options keeps what was set before.
    void init(VXUINT32 flags)
    {
        m_archive = vx_qi<VXArchiveOptionsCD>(vxCreateArchiveOptions(VX_ARCHIVE_TYPE_ZIP));
        m_item = vxCreateItemOptions(VX_ARCHIVE_TYPE_ZIP);
        m_options->initOptions(m_archive, m_item, flags);
    }

    // Reads the options themselves, not what initOptions made of them.
    Cipher storedCipher()
    {
        return {number(VX_OPT_ENCRYPT_ALGORITHM), number(VX_OPT_ENCRYPT_KEY_LENGTH), number(VX_OPT_ENCRYPT_OPTIONS)};
    }

    VXPtr<VXArchiveOptionsCD> m_archive;
    VXPtr<VXItemOptions> m_item;
};

TEST_F(OperationOptions, AddingTakesTheCreationProfile)
{
    set({{VX_OPT_ADD_MODE, VX_ADD_MODE_ARCHIVE},
         {VX_OPT_MOVE_ENCRYPTED, 1},
         {VX_OPT_LINKS, VX_FILE_TYPE_HARD_LINK},
         {VX_OPT_STREAM, 1},
         {VX_OPT_FILE_WIPE, 3},
         {VX_OPT_ADD_EOL, 7}});
    // This is a 64-bit option that setInt32 does not handle, so it cannot join the list above.
    m_options->setInt64(VX_OPT_SEGMENT_SIZE, 65536);
    init(VX_INIT_CREATE);
    EXPECT_EQ(m_archive->getFlags(), 0x11u);
    EXPECT_EQ(m_archive->getExtraData(), 5);
    EXPECT_EQ(m_archive->getSegmentSize(), 65536u);
    EXPECT_EQ(m_archive->getFileWipe(), 3u);
    EXPECT_EQ(m_item->getOptionFlags(), 0x2E2);
    EXPECT_EQ(m_item->getSaveActions(), 0x5);
    EXPECT_EQ(m_item->getEOLMode(), 7);
    EXPECT_EQ(m_item->getOverwrite(), VX_OVERWRITE_ALWAYS);
    EXPECT_EQ(m_item->getCompressProfile(), m_options->getDefaultCompressProfile());
    // The stored key length is 0 by default, and the 96 for algorithm 1 is filled in on the way to
    // the item.
    EXPECT_EQ(cipherOf(*m_item), Cipher(1, 96, 0x4100));

    set({{VX_OPT_ADD_MODE, VX_ADD_MODE_UPDATE}});
    // Encryption is on from the start, so it has to be switched off for the cipher to vanish.
    m_options->setStatus(VX_OPT_ENCRYPT, 0, VX_STATUS_ON);
    init(VX_INIT_CREATE);
    EXPECT_EQ(m_item->getProcessMode(), VX_PROCESS_MODE_UPDATE);
    EXPECT_EQ(cipherOf(*m_item), Cipher(0, 0, 0));
}

TEST_F(OperationOptions, LegacyArchivesGetOnlyWhatOldReadersKnow)
{
    set({{VX_OPT_LEGACY_COMPATIBLE, 1}});
    // A profile is chosen on purpose, to show that a legacy archive's items end up without it.
    m_options->setObject(VX_OPT_COMPRESS_PROFILE, m_options->findCompressProfile(VX_PROFILE_MAXIMUM).get());
    init(VX_INIT_CREATE);
    EXPECT_EQ(m_archive->getItemLimit(), 16383u);
    EXPECT_EQ(m_archive->getItemSizeLimit(), 2147483647u);
    EXPECT_EQ(m_archive->getExtraData(), 7);
    EXPECT_FALSE(m_item->getCompressProfile());
    EXPECT_EQ(m_item->getCompressMethod(), VXCompressMethod());
    EXPECT_EQ(m_item->getOptionFlags(), VX_ITEM_OPTION_UPPER_CASE);
    EXPECT_EQ(m_item->getNameConvert(), VX_NAME_CONVERT_DOS);
    // The file filter is capped at 2^31 - 1, but the select filter stays unlimited.
    EXPECT_EQ(objectOf<VXItemFilter>(*m_options, VX_OPT_ADD_FILE_FILTER)->getMaxSize(), 2147483647u);
    EXPECT_EQ(objectOf<VXItemFilter>(*m_options, VX_OPT_ADD_SELECT_FILTER)->getMaxSize(), VXUINT64_MAX);
}

TEST_F(OperationOptions, OnlyStrongCiphersReachTheDirectory)
{
    set({{VX_OPT_ENCRYPT_DIRECTORY, 1}, {VX_OPT_ENCRYPT_WITH_PASSPHRASE, 1}});
    init(VX_INIT_ENCRYPT);
    // No algorithm is set here: asking for directory encryption moves the default 1 to 0x6610, and
    // the passphrase adds 0x1 to the flags 0x4100.
    EXPECT_EQ(cipherOf(*m_archive), Cipher(0x6610, 256, 0x4101));
    EXPECT_EQ(m_archive->getCompressMethodID(nullptr, nullptr), VX_COMPRESS_METHOD_DEFLATE);

    set({{VX_OPT_ENCRYPT_ALGORITHM, 3}, {VX_OPT_ENCRYPT_KEY_LENGTH, 128}});
    init(VX_INIT_ENCRYPT);
    // Method 3 is not used for the directory, so the archive gets no cipher while the items keep
    // theirs.
    EXPECT_EQ(cipherOf(*m_archive), Cipher(0, 0, 0));
    EXPECT_EQ(cipherOf(*m_item), Cipher(3, 128, 0x4101));
}

TEST_F(OperationOptions, OpenPGPUsesItsOwnProfile)
{
    set({{VX_OPT_PGP_ENCRYPT_ALGORITHM, 0x6706}, {VX_OPT_PGP_ENCRYPT_OPTIONS, 1}, {VX_OPT_PGP_ARMOR, 1}});
    init(VX_INIT_CREATE | VX_INIT_OPENPGP);
    // The key length was left at 0, and 128 is filled in for 0x6706.
    EXPECT_EQ(cipherOf(*m_archive), Cipher(0x6706, 128, 1));
    EXPECT_EQ(m_archive->getFlags(), 0x41u);
    EXPECT_FALSE(m_item->getCompressProfile());
}

TEST_F(OperationOptions, ExtractingTakesTheExtractionProfile)
{
    set({{VX_OPT_LOWERCASE, 1},
         {VX_OPT_RESTORE_IDS, VX_RESTORE_ID_GROUP},
         {VX_OPT_EXTRACT_EXTENDED_ATTRIBUTES, 0},
         {VX_OPT_USE_PGP_NAME, 1},
         {VX_OPT_EXTRACT_MODE, 1},
         {VX_OPT_TIME_MASK, 2}});
    init(VX_INIT_EXTRACT);
    EXPECT_EQ(m_archive->getFlags(), 0x101u);
    EXPECT_EQ(m_archive->getExtraData(), 1);
    EXPECT_EQ(m_item->getOptionFlags(), 0x87);
    EXPECT_EQ(m_item->getAttributeMask(), 0xF1FFFFFFu);
    EXPECT_EQ(m_item->getProcessMode(), VX_PROCESS_MODE_FRESHEN);
    EXPECT_EQ(m_item->getTimeMask(), 2);
    EXPECT_EQ(cipherOf(*m_item), Cipher(0, 0, 0));
}

TEST_F(OperationOptions, RevocationMethodsReachTheSessionOnlyWhileACheckIsOn)
{
    set({{VX_OPT_CRL_FLAGS, 0x14}});
    // Each check is switched off before the next is tried, so each has to bring the session flag
    // in by itself.
    for (const VXUINT32 id : {VX_OPT_ENCRYPT_CHECK_CRL, VX_OPT_SIGN_CHECK_CRL, VX_OPT_EXTRACT_CHECK_CRL}) {
        for (const VXUINT32 on : {1, 0}) {
            set({{id, on}});
            m_options->initOptions(nullptr, nullptr, 0);
            EXPECT_EQ(m_session->getFlags() & 0x1E, on ? VX_SESSION_OCSP : 0) << id;
        }
    }
}

TEST_F(OperationOptions, FIPSModeReplacesWhatIsNotApproved)
{
    set({{VX_OPT_LEGACY_COMPATIBLE, 1}, {VX_OPT_ENCRYPT_OPTIONS, 0x0203}, {VX_OPT_FIPS_MODE, 1}});
    // FIPS mode is set last because it replaces what is stored at that moment: the options 0x0203
    // lose 0x2, and the signature hash moves from its default 0x8004 to 0x800C, while the OpenPGP
    // hash keeps 0x8004.
    EXPECT_EQ(storedCipher(), Cipher(0x6610, 256, 0x0201));
    EXPECT_EQ(number(VX_OPT_SIGN_HASH), 0x800Cu);
    EXPECT_EQ(number(VX_OPT_PGP_SIGN_HASH), 0x8004u);
    EXPECT_EQ(number(VX_OPT_LEGACY_COMPATIBLE), 0u);
    EXPECT_EQ(reading(VX_OPT_ENCRYPT_IS_FIPS), Reading(1, VX_STATUS_ON));
    EXPECT_EQ(reading(VX_OPT_SIGN_IS_FIPS), Reading(1, VX_STATUS_ON));

    set({{VX_OPT_ENCRYPT_ALGORITHM, 0x6801}, {VX_OPT_ENCRYPT_KEY_LENGTH, 128}, {VX_OPT_SIGN_HASH, 0x800D}});
    // A later choice that is not approved is still accepted, and this number merely reports it.
    EXPECT_EQ(number(VX_OPT_ENCRYPT_IS_FIPS), 0u);
    m_options->setStatus(VX_OPT_POLICY_FIPS_MODE, VX_STATUS_ON, VX_STATUS_ON);
    // The policy's mode replaces the cipher again but leaves the hash 0x800D as chosen.
    EXPECT_EQ(storedCipher(), Cipher(0x6610, 256, 0x0201));
    EXPECT_EQ(number(VX_OPT_SIGN_HASH), 0x800Du);
    EXPECT_EQ(number(VX_OPT_FIPS_MODE), 0u);

    VXUINT32 algorithm = 0x660E;
    VXUINT32 keyLength = 0;
    VXUINT32 approvedCount = 0;
    // The call fails and leaves method and length alone, yet it still sets the count to 4.
    EXPECT_FALSE(vxAdjustEncryptionAlgorithm(m_session, algorithm, keyLength, approvedCount, true));
    EXPECT_EQ(Cipher(algorithm, keyLength, approvedCount), Cipher(0x660E, 0, 4));
}

} // namespace
