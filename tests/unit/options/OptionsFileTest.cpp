/*
 * Drives an option set through its XML form and checks what comes back. Many tests set values,
 * call reload(), which replaces m_options with a new set fed from the old one's saved bytes, and
 * then read through number(), text(), items() or objectOf(). Others load handwritten sections, or
 * look at single elements of the output through saved(). Since reload() swaps the whole set, an
 * interface or object taken from it earlier has to be fetched again afterwards. The Scramble test
 * needs no option set and feeds damaged strings straight to vxDescrambleString.
 */
#include "OptionsTesting.h"
#include "options/Scramble.h"
#include "support/TempFolder.h"

#include <Arcavel/VXCertConfigData.h>
#include <Arcavel/VXCompressProfile.h>
#include <Arcavel/VXItemFilter.h>
#include <Arcavel/VXSfxOptions.h>

namespace {

using OptionsFile = OptionsTest;

// The sweeps below try ids 0 to 255 and let the setters' return values tell which ids take which
// kind of value.
constexpr VXUINT32 kIdLimit = 256;
// Newline and tab matter as much as the markup: an XML parser turns raw ones in an attribute into
// spaces, so they survive there only as character references. The key symbol lies beyond 16 bits
// and tests the conversion to and from UTF-8.
constexpr VXCSTR kAwkwardText = L"\"/><a b='c'> &amp; ]]> <!-- =\n\tgrüß 日本 \U0001F511 #";

// The element is called "any" and callers leave attribute values unquoted, so the tests that use
// this also rely on the loader accepting both.
std::string encryptProfile(const std::string& attributes)
{
    return "<common><encrypt_profile_list><any " + attributes + "/></encrypt_profile_list></common>";
}

TEST_F(OptionsFile, TheDefaultFileIsPrivateWellFormedAndSettles)
{
    const TempFolder folder;
    const VXString path = folder.widePath("brevikc.xml");
    ASSERT_EQ(m_options->save(path, 0), VX_S_OK);
    // The comparison is exact, so a changed default has to be changed in the shipped file too.
    // DEFAULT_OPTIONS_FILE must be a string literal, as it is joined to its neighbours at compile
    // time.
    EXPECT_EQ(folder.read("brevikc.xml"), folder.run("cat '" DEFAULT_OPTIONS_FILE "'"));
    // Mode 600 lets the owner read and write and nobody else; the newline is stat's own.
    EXPECT_EQ(folder.run("stat -c %a brevikc.xml"), "600\n");
    // A strict outside parser is asked because the loader also takes input that is not well
    // formed, such as unquoted attributes.
    folder.run("python3 -c 'import xml.dom.minidom as m; m.parse(\"brevikc.xml\")'");

    const auto loadAndSave = [&] {
        EXPECT_EQ(m_options->load(path, 0), VX_S_OK);
        EXPECT_FALSE(m_options->isDirty());
        EXPECT_EQ(m_options->save(path, 0), VX_S_OK);
        return folder.read("brevikc.xml");
    };
    // The first pass may still differ from the default file. From then on the text has to stay
    // fixed, so the next two passes are compared with this one.
    const std::string second = loadAndSave();
    EXPECT_EQ(loadAndSave(), second);
    EXPECT_EQ(loadAndSave(), second);
}

// The value 24 is a marker. It outlives the three loads that find no complete XML, while the
// well-formed file with a foreign root fails as well but sets it back to 0. That load therefore
// has to come last.
TEST_F(OptionsFile, AFileThatDoesNotLoadResetsOnlyIfItIsXML)
{
    const TempFolder folder;
    folder.write("broken", "<brevik><a></b>");
    // What a file cut short leaves out would silently be a default.
    folder.write("cut", "<brevik version=\"8.1\"><brevikc more=\"5\"/>");
    folder.write("foreign", "<other/>");
    m_options->setInt32(VX_OPT_MORE, 24);
    for (const char* name : {"missing", "broken", "cut"})
        EXPECT_EQ(m_options->load(folder.widePath(name), 0), VX_E_FAIL);
    EXPECT_EQ(m_options->save(folder.widePath("missing/file"), 0), VX_E_FAIL);
    EXPECT_EQ(number(VX_OPT_MORE), 24u);
    // Neither the failed loads nor the failed save may mark the set as clean, or the unsaved 24
    // would pass for stored.
    EXPECT_TRUE(m_options->isDirty());

    EXPECT_EQ(m_options->load(folder.widePath("foreign"), 0), VX_E_FAIL);
    EXPECT_EQ(number(VX_OPT_MORE), 0u);
    // The text has 9 characters, so a size of 9 leaves out the terminating zero that a blob must
    // include. This raises, where the other failures return a code.
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, m_options->load("<brevik/>", 9, 0));
}

TEST_F(OptionsFile, EveryTextAndListSurvives)
{
    // The id at the end makes each value unique, so a text saved under another id's name is
    // noticed: id 7 gives a text ending in "#7".
    const auto textFor = [](VXUINT32 id) { return VXString(kAwkwardText) + std::to_wstring(id).c_str(); };
    std::vector<VXUINT32> texts;
    std::vector<VXUINT32> lists;
    for (VXUINT32 id = 0; id < kIdLimit; ++id) {
        if (m_options->setString(id, textFor(id)) == 0)
            texts.push_back(id);
        if (m_options->addStringItem(id, textFor(id)) == 0)
            lists.push_back(id);
    }
    // Without these counts, setters that refused everything would leave both lists empty and the
    // loops below would check nothing. An option added to the swept range changes them.
    ASSERT_EQ(texts.size(), 29u);
    ASSERT_EQ(lists.size(), 9u);

    const TempFolder folder;
    ASSERT_EQ(m_options->save(folder.widePath("file"), 0), VX_S_OK);
    folder.run("python3 -c 'import xml.dom.minidom as m; m.parse(\"file\")'");
    reload();
    for (const VXUINT32 id : texts)
        EXPECT_EQ(text(id), textFor(id));
    for (const VXUINT32 id : lists)
        EXPECT_EQ(items(id), textFor(id) + L"|");
}

TEST_F(OptionsFile, EveryNumberSurvivesWithoutDisturbingAnother)
{
    // Every other number is tried with its lowest bit flipped.
    const std::map<VXUINT32, VXUINT32> values = {
        {VX_OPT_LINKS, 0x800},
        {VX_OPT_ADD_EOL, 10},
        {VX_OPT_EXTRACT_EOL, 10},
        {VX_OPT_ADD_OVERWRITE, 6},
        {VX_OPT_EXTRACT_OVERWRITE, 0},
        {VX_OPT_ARCHIVE_EACH_OVERWRITE, 4},
        {VX_OPT_ENCRYPT_ALGORITHM, 0x6801},
        {VX_OPT_PGP_ENCRYPT_ALGORITHM, 0x6706},
        {VX_OPT_SIGN_HASH, 0x800E},
        {VX_OPT_PGP_SIGN_HASH, 0x8003},
        {VX_OPT_SORT, 0xB001},
        {VX_OPT_VIEW, 3},
    };
    // A reading holds the status word as well as the number, so a lost status shows up too. Ids
    // that are not numbers are read along with the rest.
    const auto allReadings = [this] {
        std::vector<Reading> readings;
        for (VXUINT32 id = 0; id < kIdLimit; ++id)
            readings.push_back(reading(id));
        return readings;
    };
    for (VXUINT32 id = 0; id < kIdLimit; ++id) {
        load(encryptProfile("alg=AES"));
        m_options->setInt32(VX_OPT_PGP_ENCRYPT_KEY_LENGTH, 256);
        m_options->setInt32(VX_OPT_PGP_ENCRYPT_OPTIONS, 0);
        // Flipping turns 4 into 5 and 5 into 4. A refused value skips the round, so an id that
        // accepts only particular values needs an entry in the map.
        if (m_options->setInt32(id, values.contains(id) ? values.at(id) : number(id) ^ 1) != 0)
            continue;
        // Taken after the setter, so adjustments it makes to this or other ids count as given, and
        // a difference can come only from saving and loading.
        const auto before = allReadings();
        reload();
        EXPECT_EQ(allReadings(), before) << id;
    }
}

TEST_F(OptionsFile, TheOtherKindsOfSettingSurvive)
{
    VXBuffer passphrase(bytesOf("correct horse"));
    m_options->setObject(VX_OPT_PASSPHRASE, &passphrase);
    // This exceeds 4,294,967,295, the largest 32-bit number; cut to 32 bits it would come back as
    // 705,032,704.
    m_options->setInt64(VX_OPT_SEGMENT_SIZE, 5'000'000'000);
    // Neither character may stand unescaped in a double-quoted attribute.
    m_options->setChar(VX_CHAR_LIST, L'<');
    m_options->setChar(VX_CHAR_OPTION, L'"');
    m_options->setEmbedArchiveTypes(0x11, 0x800);
    // The check after the reload asks for 39, the second entry, so the text must have been split
    // at the comma.
    vx_qi<VXCLIWarnData>(m_options)->setWarningText(VX_WARN_IGNORE, L"12,39");
    vx_qi<VXSfxOptionData>(m_options)->setTitle(kAwkwardText);
    vx_qi<VXSfxOptionData>(m_options)->setFlags(0x3021);
    // Pins the exact stored form. A change to the scrambling that still reads its own output would
    // otherwise go unnoticed, though existing files would no longer load.
    EXPECT_STREQ(saved("common/encrypt_profile_list/encrypt_profile")->getAttributeValue("passphrase"),
                 "bmN5eGxrcyZta3FxZA==");
    reload();

    VXUINT64 segmentSize = 0;
    m_options->getInt64(VX_OPT_SEGMENT_SIZE, &segmentSize);
    EXPECT_EQ(segmentSize, 5'000'000'000u);
    EXPECT_EQ(*objectOf<VXBuffer>(*m_options, VX_OPT_PASSPHRASE), passphrase);
    EXPECT_FALSE(objectOf<VXBuffer>(*m_options, VX_OPT_KEY_PASSPHRASE));
    EXPECT_EQ(m_options->getChar(VX_CHAR_LIST), L'<');
    EXPECT_EQ(m_options->getChar(VX_CHAR_OPTION), L'"');
    std::pair<VXUINT32, VXUINT32> embedded;
    m_options->getEmbedArchiveTypes(embedded.first, embedded.second);
    EXPECT_EQ(embedded, std::pair(0x11u, 0x800u));
    EXPECT_TRUE(vx_qi<VXCLIWarnData>(m_options)->getWarning(VX_WARN_IGNORE, 39));
    EXPECT_STREQ(vx_qi<VXSfxOptionData>(m_options)->getTitle(), kAwkwardText);
    EXPECT_EQ(vx_qi<VXSfxOptionData>(m_options)->getFlags(), 0x3021);
}

// The file keeps a cipher's name and key length apart: the next test loads "alg=aes length=128" as
// 0x660E, and a bare "alg=AES" gets length 256. So 0x660E with length 0 must be saved with the
// length that belongs to the algorithm, or it would come back as another cipher.
TEST_F(OptionsFile, ALeftOverKeyLengthDoesNotChangeTheCipher)
{
    for (const auto& [algorithm, length] :
         {Reading{0x660E, 0}, {0x660F, 256}, {0x6610, 128}, {0x6609, 0}, {0x6603, 112}}) {
        m_options->setInt32(VX_OPT_ENCRYPT_ALGORITHM, algorithm);
        m_options->setInt32(VX_OPT_ENCRYPT_KEY_LENGTH, length);
        reload();
        EXPECT_EQ(number(VX_OPT_ENCRYPT_ALGORITHM), algorithm);
    }
}

TEST_F(OptionsFile, HandWrittenValuesAreBroughtIntoRange)
{
    struct Case {
        std::string sections;
        VXUINT32 id;
        VXUINT32 expected;
    };
    // The first two rows differ because a missing element keeps the default 1, while a present one
    // without flags means 0. In the oversized flags the low 32 bits are all set, so cutting them
    // off would give 1 instead of 0. A leading zero means octal, so '010' is 8. Log targets 13 is
    // 8+4+1 and loses the 8. Password lengths are limited to 1 to 260, and six capitals plus six
    // symbols raise the minimum to 12.
    const Case cases[] = {
        {"", VX_OPT_LOCALE, 1},
        {"<brevikc/>", VX_OPT_LOCALE, 0},
        // A number too large for its field is none of its values, rather than its low bits.
        {"<brevikc flags='0x1ffffffff'/>", VX_OPT_LOCALE, 0},
        {"<brevikc priority='' />", VX_OPT_PRIORITY, 20},
        {"<brevikc sort='-NAME'/>", VX_OPT_SORT, 0xB001},
        {"<brevikc log_targets='13'/>", VX_OPT_LOG_TARGETS, 5},
        {"<brevikc error_log_file='x'/>", VX_OPT_ERROR_LOG_TARGETS, 10},
        {"<ftp_connect timeout='010'/>", VX_OPT_FTP_TIMEOUT, 8},
        {"<common fips140=enable><create_profile_list><p flags=1/></create_profile_list></common>",
         VX_OPT_LEGACY_COMPATIBLE, 0},
        {encryptProfile("alg=aes length=128"), VX_OPT_ENCRYPT_ALGORITHM, 0x660E},
        {encryptProfile("alg=AES"), VX_OPT_ENCRYPT_KEY_LENGTH, 256},
        {encryptProfile("alg=talmex options=0x1007 win2k=0"), VX_OPT_ENCRYPT_OPTIONS, 0x1100},
        {encryptProfile("min_pwd_len=0"), VX_OPT_PASSPHRASE_MIN_LENGTH, 1},
        {encryptProfile("min_pwd_len=300"), VX_OPT_PASSPHRASE_MIN_LENGTH, 260},
        {encryptProfile("min_pwd_ucase=6 min_pwd_symbol=6"), VX_OPT_PASSPHRASE_MIN_LENGTH, 12},
        {encryptProfile("max_pwd_len=4"), VX_OPT_PASSPHRASE_MAX_LENGTH, 8},
        {encryptProfile(""), VX_OPT_PASSPHRASE_MAX_LENGTH, 260},
    };
    // All cases load into the same set, so a value must not leak into the next one: the minimum of
    // 260 is followed by a case that expects 12.
    for (const Case& each : cases) {
        load(each.sections);
        EXPECT_EQ(number(each.id), each.expected) << each.sections;
    }

    // An empty listchar means no character, but an empty community falls back to its default. Of
    // the recipients the empty one is dropped and the duplicate kept, and the later of two
    // subjects wins.
    load("<brevikc listchar='' log_snmp_community=''/>"
         "<virus_scan><program_args>-q</program_args><program>scan</program></virus_scan>"
         "<mail_connect><to>a</to><to/><subject>1</subject><to>a</to><subject>2</subject></mail_connect>"
         "<common><sign_profile_list><p timestamp_url='HTTPS://tsa/'/></sign_profile_list></common>");
    EXPECT_EQ(m_options->getChar(VX_CHAR_LIST), 0);
    EXPECT_EQ(text(VX_OPT_SNMP_COMMUNITY), L"tarnel");
    EXPECT_EQ(text(VX_OPT_SCAN_PROGRAM), L"scan");
    EXPECT_EQ(items(VX_OPT_MAIL_TO), L"a|a|");
    EXPECT_EQ(text(VX_OPT_MAIL_SUBJECT), L"2");
    EXPECT_TRUE(text(VX_OPT_TIMESTAMP_URL).isEmpty());
}

TEST_F(OptionsFile, UnknownContentSurvivesUnlessAFreshDocumentIsAskedFor)
{
    const std::string blob = "<?xml version='1.0'?><!-- top --><brevik><brevikw mru='3'/><common><filter_list>"
                             "<filter name='mine' colour='red'><!-- note --></filter></filter_list></common></brevik>";
    ASSERT_NE(m_options->load(blob.c_str(), blob.size() + 1, 0), 0u);
    // Unlike a load from a file, a load from memory leaves the set dirty.
    EXPECT_TRUE(m_options->isDirty());
    const std::string kept = m_options->saveToBuffer().chars();
    // Attributes are requoted, the root gains a version and the layout is redone, but the
    // declaration keeps its single quotes.
    EXPECT_TRUE(
        kept.starts_with("<?xml version='1.0'?>\n<!-- top -->\n<brevik version=\"8.1\">\n\t<brevikw mru=\"3\"/>"));
    EXPECT_NE(kept.find("<!-- note -->"), kept.npos);
    EXPECT_STREQ(saved("common/filter_list/filter")->getAttributeValue("colour"), "red");

    // From here on the records' own elements are gone from the document.
    EXPECT_FALSE(saved("brevikw", VX_OPTIONS_FRESH_DOCUMENT));
    // These edits come after the document was renewed, so the next save has to build the elements
    // again; the reload then shows that the mode reached them.
    m_options->setInt32(VX_OPT_ADD_MODE, VX_ADD_MODE_UPDATE);
    m_options->removeFilter(m_options->findFilter(L"mine", VX_FILTER_TYPE_COMPRESS), VX_FILTER_TYPE_COMPRESS);
    EXPECT_EQ(saved("common/filter_list")->getElementCount(), 6u);
    EXPECT_EQ(saved("common/create_profile_list")->getElementCount(), 1u);
    reload();
    EXPECT_EQ(number(VX_OPT_ADD_MODE), VX_ADD_MODE_UPDATE);
}

TEST_F(OptionsFile, ProfilesMissingFromTheFileStillReferToWhatIsSaved)
{
    load("<common/>");
    objectOf<VXItemFilter>(*m_options, VX_OPT_ASCII_FILTER)->addIncludePattern(L"*.txt");
    // Set through one id and read back through another below: both settings refer to the same
    // filter, and that link must be saved even though the loaded text had no filter list.
    objectOf<VXItemFilter>(*m_options, VX_OPT_EXTRACT_SELECT_FILTER)->setMinSize(5);
    objectOf<VXCompressProfile>(*m_options, VX_OPT_COMPRESS_PROFILE)->setDescription(L"edited");
    reload();
    EXPECT_STREQ(objectOf<VXItemFilter>(*m_options, VX_OPT_ASCII_FILTER)->getIncludePattern(), L"*.txt");
    EXPECT_EQ(objectOf<VXItemFilter>(*m_options, VX_OPT_EXTRACT_FILE_FILTER)->getMinSize(), 5u);
    EXPECT_STREQ(m_options->getDefaultCompressProfile()->getDescription(), L"edited");
}

TEST_F(OptionsFile, FiltersAndCompressionRulesLoadAndSave)
{
    load(R"(<common><filter_list>
        <filter name="f" include="a;;b;c" usage="0x201" min_size="100" max_size="">
            <modify_date min="2001-2-3 4:5:6" max="" newer="60"/><access_date older="5"/></filter>
        <filter name="other" type="2"/></filter_list>
        <compress_profile_list default="p"><compress_profile name="p" alg="implode" level="3000">
            <compress_filter alg="bzip2" filter_ref="f"/><compress_filter filter_ref="other"/><compress_filter/>
        </compress_profile></compress_profile_list>
        <create_profile_list><p compress_profile_ref="unknown"/></create_profile_list></common>)");
    const auto filter = m_options->findFilter(L"f", VX_FILTER_TYPE_COMPRESS);
    // A doubled semicolon stands for a literal one and a single one separates patterns, so
    // "a;;b;c" becomes "a;b" and "c". Each ends in a zero and one more closes the list, which
    // makes 7 characters; a plain string comparison would stop after the first pattern.
    EXPECT_EQ(std::wstring_view(filter->getIncludePattern(), 7), std::wstring_view(L"a;b\0c\0", 7));
    EXPECT_EQ(filter->getOlderDate(VX_DATE_ACCESS).getTotalSeconds(), 5);
    // The create profile refers to an unknown name, so the list's default "p" is used.
    EXPECT_STREQ(objectOf<VXCompressProfile>(*m_options, VX_OPT_COMPRESS_PROFILE)->getName(), L"p");
    EXPECT_FALSE(objectOf<VXItemFilter>(*m_options, VX_OPT_ADD_SELECT_FILTER));

    EXPECT_EQ(saved("common/filter_list/filter", VX_OPTIONS_FRESH_DOCUMENT)->toString(false),
              R"(<filter name="f" flags="0x1" usage="0x201" include="a;;b;c" exclude="" include_filetypes="0x0" )"
              R"(exclude_filetypes="0x0" min_size="100" max_size="" type="0x1">)"
              R"(<modify_date min="2001-02-03 04:05:06" max="" older="0" newer="60"/></filter>)");
    // Level 3000 becomes 4096 and the missing bzip2 level 9. Of the three rules one remains: the
    // others refer to a filter of type 2 or to none.
    EXPECT_EQ(saved("common/compress_profile_list/compress_profile")->toString(false),
              R"(<compress_profile name="p" description="" alg="implode" level="4096" options="0x0">)"
              R"(<compress_filter alg="bzip2" level="9" options="0x0" filter_ref="f"/></compress_profile>)");
}

TEST_F(OptionsFile, APolicyCarriesRestrictionsButNoPasswords)
{
    for (const VXUINT32 id : {VX_OPT_FTP_PASSWORD, VX_OPT_MAIL_PASSWORD, VX_OPT_TIMESTAMP_URL,
                              VX_OPT_SIGN_FILTER_ISSUER, VX_OPT_ENCRYPT_FILTER_SUBJECT})
        m_options->setString(id, L"secret");
    EXPECT_EQ(saved("brevikc", VX_OPTIONS_POLICY)->toString(false), "<brevikc file_wipe=\"none\"/>");
    // An ordinary save does hold the password, in scrambled form. This shows that its absence at
    // the end is due to the policy load.
    EXPECT_STREQ(saved("ftp_connect")->getAttributeValue("password"), "GBhVRgKVDdQZId1aCRaOobvIOxKRBzN1");

    const VXBuffer blob = m_options->saveToBuffer();
    m_options->load(blob.base(), blob.size(), VX_OPTIONS_POLICY);
    for (const VXUINT32 id : {VX_OPT_TIMESTAMP_URL, VX_OPT_SIGN_FILTER_ISSUER, VX_OPT_ENCRYPT_FILTER_SUBJECT})
        EXPECT_EQ(text(id), L"secret");
    EXPECT_TRUE(text(VX_OPT_MAIL_PASSWORD).isEmpty());
    EXPECT_FALSE(saved("ftp_connect")->findAttribute("password"));
}

TEST(Scramble, DamagedFormsGiveOnlyValidText)
{
    const std::pair<const char*, VXCSTR> cases[] = {
        {"BAMCQA==", L"A"},
        {"BQQDQ/8=", L"A"},                // A byte too many.
        {"DAsKSAgHBgUEAwJD", L"A"},        // "A", a zero, "B".
        {"+PcFBQQD2gE=", L"\uFFFD\uFFFD"}, // Beyond Unicode, and a surrogate.
        {"=", nullptr},
    };
    for (const auto& [stored, expected] : cases) {
        // A new string for each case keeps an earlier result from passing for this one.
        VXString text;
        vxDescrambleString(text, stored, 0);
        EXPECT_EQ(text, expected) << stored;
    }
}

TEST_F(OptionsFile, CertificateStoresKeepTheirOrderAndLogins)
{
    VXCertConfigData* config = vx_qi<VXCertConfigData>(m_options);
    // Creating a store does not add it to the configuration; addStore below does, and its 0 puts
    // the store ahead of the built-in ones.
    const VXCertStoreDataPtr store = config->createStore(L"corp", VX_STORE_DATA_LDAP);
    vx_qi<VXLdapConnectData>(store)->setLogin(L"cn=me", kAwkwardText);
    vx_qi<VXLdapConnectData>(store)->setPort(0);
    config->addStore(store, 0);
    reload();

    // A policy hands its configuration over as a blob.
    const VXBuffer blob = vx_qi<VXPersistMemory>(vx_qi<VXCertConfigData>(m_options))->saveToBuffer();
    m_options->reset();
    config = vx_qi<VXCertConfigData>(m_options);
    // A blob one byte short is refused with 0, while a complete one returns its full size.
    EXPECT_EQ(vx_qi<VXPersistMemory>(config)->load(blob.base(), blob.size() - 1, 0), 0u);
    EXPECT_EQ(vx_qi<VXPersistMemory>(config)->load(blob.base(), blob.size(), 0), blob.size());

    // The 9 is no valid answer here, so the 0 expected later proves that findStore wrote the
    // position. The name alone is not enough: "corp" is not found as a local store.
    VXUINT32 index = 9;
    EXPECT_FALSE(config->findStore(L"corp", VX_STORE_DATA_LOCAL, &index));
    const VXPtr<VXLdapConnectData> directory =
        vx_qi<VXLdapConnectData>(config->findStore(L"corp", VX_STORE_DATA_LDAP, &index));
    VXString user;
    VXString password;
    directory->getLogin(user, password);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(password, kAwkwardText);
    // Port 0 was set, and LDAP's standard port comes back.
    EXPECT_EQ(directory->getPort(), 389u);
    EXPECT_EQ(config->getStore(1)->getType(), VX_STORE_DATA_LOCAL);

    config->setFlags(VX_CERT_CONFIG_NO_RETIRED_DIRECTORY);
    EXPECT_FALSE(isCustomStore(config->getStore(2), false));
    EXPECT_TRUE(isCustomStore(directory, false));
    // With the flag for this built-in directory set, two stores remain, so position 2 is out of
    // range and raises.
    config->setFlags(vxGetRemoveFlagStoreLDAP(config->getStore(2)));
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, config->getStore(2));
}

} // namespace
