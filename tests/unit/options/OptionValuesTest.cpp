/*
 * Checks the general option set number by number: what a new one reports, what each way of setting
 * changes, and which requests it turns down. A reading is a value with its status bits, so on,
 * default and not handled can be told apart. Two sweeps cover the numbers below a limit, while
 * tables of steps pin down the rules of single settings. The steps of a table share one object, so
 * an earlier step can shape a later result and their order matters.
 */
#include "OptionsTesting.h"
#include "options/CommonOptionData.h"

namespace {

using OptionValues = OptionsTest;

constexpr VXUINT32 kOn = VX_STATUS_ON;
constexpr VXUINT32 kDefault = VX_STATUS_DEFAULT;
constexpr VXUINT32 kNotHandled = VX_STATUS_NOT_HANDLED;
constexpr VXUINT32 kIdLimit = 256;

TEST_F(OptionValues, ANewSetReportsItsDefaults)
{
    // Every other number is 0 and reports that as its default.
    const std::map<VXUINT32, Reading> expected = {
        {VX_OPT_STORE_FOLDERS, {1, kOn | kDefault}},
        {VX_OPT_UTF8_NAMES, {1, kOn | kDefault}},
        {VX_OPT_ADD_EXTENDED_ATTRIBUTES, {1, kOn | kDefault}},
        {VX_OPT_GUI_CREATE_SWITCH, {0, 0}},
        {VX_OPT_PGP_ARMOR, {0, 0}},
        {VX_OPT_ADD_ATTRIBUTE_MASK, {0xFFFFFFFF, kDefault}},
        {VX_OPT_ADD_OVERWRITE, {3, kDefault}},
        {VX_OPT_ARCHIVE_EACH_OVERWRITE, {6, kDefault}},
        {VX_OPT_ADD_FILE_FLAGS, {0x4, 0}},
        {VX_OPT_ENCRYPT, {1, kOn}},
        {VX_OPT_ENCRYPT_ALGORITHM, {1, kOn}},
        {VX_OPT_ENCRYPT_KEY_LENGTH, {0, kOn}},
        {VX_OPT_ENCRYPT_OPTIONS, {0x4100, kOn}},
        {VX_OPT_ENCRYPT_WITH_PASSPHRASE, {0, 0}},
        {VX_OPT_ENCRYPT_TO_RECIPIENTS, {0, 0}},
        {VX_OPT_ENCRYPT_SMART_CARD, {1, kOn | kDefault}},
        {VX_OPT_ENCRYPT_WIN2K, {1, kOn | kDefault}},
        {VX_OPT_ENCRYPT_STRICT_FLAGS, {0xFF, kDefault}},
        {VX_OPT_CRL_FLAGS, {2, kDefault}},
        {VX_OPT_PASSPHRASE_ENFORCE, {1, 0}},
        {VX_OPT_PASSPHRASE_MIN_LENGTH, {8, kDefault}},
        {VX_OPT_PASSPHRASE_MAX_LENGTH, {250, kDefault}},
        {VX_OPT_PGP_ENCRYPT_ALGORITHM, {0x6610, kOn}},
        {VX_OPT_PGP_ENCRYPT_KEY_LENGTH, {0, kOn}},
        {VX_OPT_PGP_ENCRYPT_OPTIONS, {0x4100, kOn}},
        {VX_OPT_PGP_ENCRYPT_WITH_PASSPHRASE, {0, 0}},
        {VX_OPT_PGP_ENCRYPT_TO_RECIPIENTS, {0, 0}},
        {VX_OPT_SIGN_METHODS, {6, kDefault}},
        {VX_OPT_SIGN_HASH, {0x8004, kDefault}},
        {VX_OPT_PGP_SIGN_HASH, {0x8004, kDefault}},
        {VX_OPT_SIGN_STRICT_FLAGS, {0xFF, kDefault}},
        {VX_OPT_EXTRACT_PATHS, {1, kOn | kDefault}},
        {VX_OPT_AUTHENTICATE, {0, 0}},
        {VX_OPT_USE_PGP_NAME, {0, 0}},
        {VX_OPT_EXTRACT_ATTRIBUTE_MASK, {0xF1FFFFFF, kDefault}},
        {VX_OPT_EXTRACT_OVERWRITE, {4, kDefault}},
        {VX_OPT_TIME_MASK, {7, kDefault}},
        {VX_OPT_EXTRACT_EXTENDED_ATTRIBUTES, {1, kOn | kDefault}},
        {VX_OPT_EXTRACT_ALT_STREAMS, {1, kDefault}},
        {VX_OPT_EXTRACT_FILE_FLAGS, {0x25, 0}},
        {VX_OPT_ENCRYPT_IS_FIPS, {0, 0}},
        {VX_OPT_SIGN_IS_FIPS, {0, 0}},
        {VX_OPT_LOCALE, {1, kOn | kDefault}},
        {VX_OPT_DISPLAY_MASK, {0xFFED, kDefault}},
        {VX_OPT_ENCODE, {11, kDefault}},
        {VX_OPT_PRIORITY, {20, kDefault}},
        {VX_OPT_TIMEOUT, {30, kDefault}},
        {VX_OPT_FTP_TIMEOUT, {3000, kDefault}},
        {VX_OPT_LOG_TARGETS, {1, kDefault}},
        {VX_OPT_ERROR_LOG_TARGETS, {2, kDefault}},
        {VX_OPT_SNMP_PORT, {162, kDefault}},
    };
    for (VXUINT32 id = 0; id < kIdLimit; ++id) {
        if (expected.contains(id)) {
            EXPECT_EQ(reading(id), expected.at(id)) << id;
        } else if (reading(id).second != kNotHandled) {
            EXPECT_EQ(reading(id), Reading(0, kDefault)) << id;
        }
    }
    EXPECT_EQ(text(VX_OPT_SNMP_COMMUNITY), L"tarnel");
    // A null pointer asks for the status alone.
    EXPECT_EQ(m_options->getString(VX_OPT_SNMP_COMMUNITY, nullptr), kOn);
    EXPECT_EQ(m_options->getString(VX_OPT_TEMP_PATH, nullptr), 0u);
    EXPECT_EQ(m_options->getObject(VX_OPT_PASSPHRASE, nullptr), kDefault);
    EXPECT_FALSE(m_options->isDirty());
}

TEST_F(OptionValues, TheGraphicalProgramHasDefaultsOfItsOwn)
{
    // Created directly because the fixture's options have other defaults: there recursing is off,
    // the overwrite mode is 3 and the encryption options are 0x4100.
    const auto common = CommonOptionData::create(VX_OPTION_TYPE_GUI, m_session, nullptr);
    EXPECT_EQ(readingOf(*common, VX_OPT_RECURSE), Reading(1, kOn | kDefault));
    EXPECT_EQ(readingOf(*common, VX_OPT_ADD_OVERWRITE), Reading(4, kDefault));
    EXPECT_EQ(readingOf(*common, VX_OPT_PATH_STORAGE), Reading(1, kDefault));
    EXPECT_EQ(readingOf(*common, VX_OPT_ENCRYPT_OPTIONS), Reading(0x4103, kOn));
    EXPECT_EQ(common->getObject(VX_OPT_EXTRACT_SELECT_FILTER, nullptr), 0u);
    EXPECT_EQ(vx_qi<VXSfxOptionData>(common)->getEngineID(), 0x10000001u);
    EXPECT_EQ(vx_qi<VXCertConfigData>(common)->getStoreCount(), 2u);

    common->setInt32(VX_OPT_EXTRACT_RECURSE, 1);
    EXPECT_EQ(readingOf(*common, VX_OPT_EXTRACT_FILE_FLAGS).first, 0x23u);
}

TEST_F(OptionValues, EveryDefaultCanBeRestored)
{
    for (VXUINT32 id = 0; id < kIdLimit; ++id) {
        const Reading before = reading(id);
        // Left out are numbers that do not report a default, VX_OPT_SIGN, which stays on when set
        // to default, and the two FIPS modes, which rewrite other settings.
        if (!(before.second & kDefault) || id == VX_OPT_SIGN || id == VX_OPT_FIPS_MODE || id == VX_OPT_POLICY_FIPS_MODE)
            continue;
        // Flipping the lowest bit gives a different value, 8 becoming 9 for example. VX_OPT_LINKS
        // drops bits it does not know, so it gets a flag that it keeps.
        m_options->setInt32(id, id == VX_OPT_LINKS ? 0x400 : before.first ^ 1);
        EXPECT_FALSE(reading(id).second & kDefault) << id;
        EXPECT_EQ(m_options->setStatus(id, kDefault, 0), 0u);
        EXPECT_EQ(reading(id), before) << id;
    }
}

TEST_F(OptionValues, WhatIsNotHandledChangesNothing)
{
    // Both start at 77, so a refused read that writes anyway shows up in the sum below.
    VXUINT32 narrow = 77;
    VXUINT64 wide = 77;
    for (const VXUINT32 id : {VXUINT32{196}, VXUINT32_MAX, VXUINT32{VX_OPT_HEADER}, VXUINT32{VX_OPT_SEGMENT_SIZE}})
        EXPECT_EQ(m_options->getInt32(id, &narrow) & m_options->setInt32(id, 1), kNotHandled) << id;
    EXPECT_EQ(m_options->getInt64(VX_OPT_PRIORITY, &wide), kNotHandled);
    // A value that does not fit in 32 bits is refused, not cut down, while the same call below
    // accepts 4.
    EXPECT_EQ(m_options->setInt64(VX_OPT_ADD_MODE, VXUINT64{1} << 32), kNotHandled);
    // These flags are put together from other settings and cannot be set directly.
    EXPECT_EQ(m_options->setInt32(VX_OPT_ADD_FILE_FLAGS, 1), kNotHandled);
    EXPECT_EQ(m_options->getObject(VX_OPT_SESSION, nullptr), kNotHandled);
    for (const VXUINT32 id : {VX_OPT_USE_PGP_NAME, VX_OPT_RECIPIENTS, VX_OPT_CERT_CONFIG})
        EXPECT_EQ(m_options->setStatus(id, kDefault, 0), kNotHandled) << id;
    // Setting nothing and clearing nothing is a handled request, and it leaves the set unmodified.
    EXPECT_EQ(m_options->setStatus(VX_OPT_MOVE, 0, 0), 0u);
    EXPECT_EQ(narrow + wide, 2 * 77u);
    EXPECT_FALSE(m_options->isDirty());

    EXPECT_EQ(m_options->setInt64(VX_OPT_ADD_MODE, 4), 0u);
    m_options->getInt64(VX_OPT_ADD_MODE, &wide);
    EXPECT_EQ(wide, 4u);
    EXPECT_TRUE(m_options->isDirty());
}

TEST_F(OptionValues, SettersAdjustValuesAndTheirNeighbours)
{
    struct Step {
        VXUINT32 id;
        VXUINT32 value;
        VXUINT32 readId;
        VXUINT32 expected;
    };
    // Some values are corrected: minimum length 0 gives 8 and maximum length 1000 gives 260.
    // Neighbours move too: encrypting the directory ends legacy mode and leaves algorithm 0x6610
    // behind even after it is switched off, and lowercase clears uppercase. Restoring IDs,
    // however, must leave lowercase at 2. Opening for writing adds 0x40 to the combined flags, so
    // 0x15 becomes 0x55.
    const Step steps[] = {
        {VX_OPT_PASSPHRASE_MIN_LENGTH, 0, VX_OPT_PASSPHRASE_MIN_LENGTH, 8},
        {VX_OPT_PASSPHRASE_MAX_LENGTH, 1000, VX_OPT_PASSPHRASE_MAX_LENGTH, 260},
        {VX_OPT_LEGACY_COMPATIBLE, 5, VX_OPT_LEGACY_COMPATIBLE, 1},
        {VX_OPT_ENCRYPT_DIRECTORY, 1, VX_OPT_LEGACY_COMPATIBLE, 0},
        {VX_OPT_ENCRYPT_DIRECTORY, 0, VX_OPT_ENCRYPT_ALGORITHM, 0x6610},
        {VX_OPT_UPPERCASE, 1, VX_OPT_UPPERCASE, 1},
        {VX_OPT_LOWERCASE, 2, VX_OPT_UPPERCASE, 0},
        {VX_OPT_RESTORE_IDS, 6, VX_OPT_LOWERCASE, 2},
        {VX_OPT_LINKS, 0xF00, VX_OPT_LINKS, 0xC00},
        {VX_OPT_PGP_ENCRYPT_ALGORITHM, 1, VX_OPT_PGP_ENCRYPT_ALGORITHM, 0x6610},
        {VX_OPT_PGP_ENCRYPT_OPTIONS, 0x4102, VX_OPT_PGP_ENCRYPT_OPTIONS, 0x2},
        {VX_OPT_ENCRYPT, 1, VX_OPT_ENCRYPT_OPTIONS, 0x5100},
        {VX_OPT_ENCRYPT, 0, VX_OPT_ENCRYPT, 1},
        {VX_OPT_TIME_MASK, 0x10002, VX_OPT_TIME_MASK, 2},
        {VX_OPT_RECURSE, 1, VX_OPT_ADD_FILE_FLAGS, 0x15},
        {VX_OPT_OPEN_WRITE, 6, VX_OPT_ADD_FILE_FLAGS, 0x55},
    };
    for (const Step& step : steps) {
        m_options->setInt32(step.id, step.value);
        EXPECT_EQ(number(step.readId), step.expected) << step.id << " = " << step.value;
    }

    m_options->setString(VX_OPT_LOG_FILE, L"log");
    // Naming a log file adds 8 to the default targets 1, and taking the name away removes it
    // again.
    EXPECT_EQ(reading(VX_OPT_LOG_TARGETS), Reading(9, 0));
    m_options->setString(VX_OPT_LOG_FILE, nullptr);
    EXPECT_EQ(reading(VX_OPT_LOG_TARGETS), Reading(1, kDefault));
    EXPECT_EQ(m_options->getString(VX_OPT_LOG_FILE, nullptr), kDefault);
}

TEST_F(OptionValues, SetStatusSwitchesInEachSettingsOwnOrder)
{
    struct Step {
        VXUINT32 id;
        VXUINT32 set;
        VXUINT32 clear;
        Reading expected;
    };
    // Values other than the defaults 1 and 11 show whether a step keeps the number or resets it.
    m_options->setInt32(VX_OPT_ENCRYPT_ALGORITHM, 3);
    m_options->setInt32(VX_OPT_ENCODE, 3);
    // When kOn is both set and cleared, the winner depends on the setting: the algorithm and
    // VX_OPT_PKCS11 end up on, the signing methods off. Default together with on leaves the
    // algorithm on but VX_OPT_PKCS11 off. For the OpenPGP options even a call with 0 and 0 is a
    // change, from 0x4100 to 0, whereas VX_OPT_MOVE ignores kOn.
    const Step steps[] = {
        {VX_OPT_ENCRYPT_ALGORITHM, 0, kOn, {3, 0}},
        {VX_OPT_ENCRYPT_ALGORITHM, kDefault | kOn, kOn, {1, kOn}},
        {VX_OPT_SIGN_METHODS, kOn, 0, {6, kOn | kDefault}},
        {VX_OPT_SIGN, kDefault, 0, {1, kOn}},
        {VX_OPT_SIGN_METHODS, kOn, kOn, {6, kDefault}},
        {VX_OPT_ENCODE, kOn, 0, {3, kOn}},
        {VX_OPT_ENCODE, kDefault, 0, {11, kDefault}},
        {VX_OPT_PKCS11, kOn, kOn, {1, kOn}},
        {VX_OPT_PKCS11, kDefault | kOn, 0, {0, kDefault}},
        {VX_OPT_PGP_ENCRYPT_OPTIONS, 0, 0, {0, kOn}},
        {VX_OPT_MOVE, kOn, 0, {0, kDefault}},
    };
    for (const Step& step : steps) {
        m_options->setStatus(step.id, step.set, step.clear);
        EXPECT_EQ(reading(step.id), step.expected) << "step " << &step - steps;
    }

    m_options->setString(VX_OPT_SCAN_PROGRAM, L"scan");
    // The on status is kept beside the text, and removing the text brings back the default status.
    m_options->setStatus(VX_OPT_SCAN_PROGRAM, kOn, 0);
    EXPECT_EQ(m_options->getString(VX_OPT_SCAN_PROGRAM, nullptr), kOn);
    m_options->setString(VX_OPT_SCAN_PROGRAM, nullptr);
    EXPECT_EQ(m_options->getString(VX_OPT_SCAN_PROGRAM, nullptr), kDefault);
}

TEST_F(OptionValues, EachListHasItsOwnIdeaOfDuplicates)
{
    for (const VXUINT32 id : {VX_OPT_VERIFY_SIGNERS, VX_OPT_EXTRACT_SPONSORS, VX_OPT_ADD_SPONSOR}) {
        // A duplicate is answered with 0, just like a real addition.
        for (const VXCSTR item : {L"ann", L"ann", L"ANN", L"bob", L"BOB"})
            EXPECT_EQ(m_options->addStringItem(id, item), 0u);
        m_options->removeStringItem(id, L"ANN");
    }
    // Signers are compared exactly: the second ann is dropped, ANN is added and later removed, and
    // both bob and BOB remain. The sponsor lists ignore case, so removing ANN takes out ann, and
    // BOB counts as a duplicate.
    EXPECT_EQ(items(VX_OPT_VERIFY_SIGNERS), L"ann|bob|BOB|");
    EXPECT_EQ(items(VX_OPT_EXTRACT_SPONSORS), L"bob|");
    EXPECT_EQ(items(VX_OPT_ADD_SPONSOR), L"bob|");
    EXPECT_EQ(m_options->addStringItem(VX_OPT_MAIL_TO, nullptr), kNotHandled);
    EXPECT_EQ(m_options->addStringItem(VX_OPT_HEADER, L"x"), kNotHandled);
}

TEST_F(OptionValues, WarningListsAreEditedThroughText)
{
    auto& warnings = *vx_qi<VXCLIWarnData>(m_options);
    // The text set next replaces the list, so this 9 must be gone afterwards.
    warnings.setWarning(VX_WARN_PROMPT, 9, true);
    // Spaces are trimmed and the result is sorted. The limits show at 0 and 128, which are dropped
    // like the empty part and x-9, while 127 is kept. The last number is 2^32 + 7 and must not
    // wrap around to 7.
    warnings.setWarningText(VX_WARN_PROMPT, L"127, 5 ,x-9,,0,128,4294967303");
    VXString list;
    EXPECT_EQ(warnings.getWarningText(VX_WARN_PROMPT, list), 2u);
    EXPECT_EQ(list, L"5,127");
    EXPECT_FALSE(warnings.getWarning(VX_WARN_ERROR, 5));
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, warnings.clearWarnings(3));
    // Editing the warning lists does not mark the options as changed.
    EXPECT_FALSE(m_options->isDirty());
}

TEST_F(OptionValues, BuiltInFiltersAndProfilesAreAddedOnceAndNeverRepaired)
{
    m_options->findCompressProfile(VX_PROFILE_SPEED)->setCompressMethod(VXCompressMethod(VX_COMPRESS_METHOD_LZMA));
    const auto normal = m_options->getDefaultCompressProfile();
    m_options->addCompressProfile(normal);
    m_options->removeCompressProfile(normal);
    // Removing the default profile does not stop it from being the default.
    EXPECT_EQ(m_options->getDefaultCompressProfile(), normal);
    // Index 4 is out of range at this point, but after the reset there are five profiles.
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, m_options->getCompressProfile(4));

    m_options->reset();
    EXPECT_EQ(m_options->getCompressProfileCount(), 5u);
    // 14 is the LZMA method set above, so a reset does not undo edits to a built-in profile.
    EXPECT_EQ(m_options->findCompressProfile(VX_PROFILE_SPEED)->getCompressMethod().getMethodID(), 14);
    EXPECT_EQ(m_options->getFilterCount(VX_FILTER_TYPE_ADD), 2u);
    EXPECT_EQ(m_options->getFilterCount(VX_FILTER_TYPE_ADD | VX_FILTER_TYPE_ASCII), 0u);
    EXPECT_STREQ(m_options->getFilter(1, VX_FILTER_TYPE_ADD)->getName(), L"{1506-advanced}");
    // A filter index past the end gives null, where a profile index raises.
    EXPECT_FALSE(m_options->getFilter(2, VX_FILTER_TYPE_ADD));
}

} // namespace
