/*
 * Checks the parsers that turn the text of an option into a value: option names, keyword lists,
 * sizes and time spans, dates, server addresses, rename rules and name templates. The tests call
 * the parsers directly, with no command line and no shared state between them. Most are tables
 * that pair a text with its result, and many put the largest accepted value next to the first
 * refused one.
 */
#include "BREVIKC/console/MessageIds.h"
#include "BREVIKC/options/OptionTable.h"
#include "BREVIKC/options/RegExReplaceList.h"
#include "BREVIKC/options/ServerAddress.h"
#include "BREVIKC/options/VXDateText.h"
#include "BREVIKC/options/ValueParsers.h"
#include "support/Testing.h"
#include "text/VXStringFormat.h"

TEST(OptionLookup, TakesExactNamesAndUniqueBeginnings)
{
    // Case does not matter, and the name ends at the first equals sign, so `a=b` is a value. A
    // leading hyphen negates, where the option allows it. A beginning must fit one option: "pas"
    // does, while "pa" is ambiguous.
    const std::pair<std::string, OptionId> found[] = {
        {"pas", OPT_PASSWORD},
        {"PassW=a=b", OPT_PASSWORD},
        {"del", CMD_DELETE},
        {"2", OPT_204},
        {"sfx", OPT_SFX},
        {"-recurse", negated(OPT_RECURSE)},
        {"temp=" + std::string(265, 'x'), OPT_TEMP},
    };
    for (const auto& [text, expected] : found) {
        // Reset for each text, so a result left by the one before cannot pass for a match.
        OptionId id = CMD_NONE;
        EXPECT_EQ(searchOption(text, id), 0u) << text;
        EXPECT_EQ(id, expected) << text;
    }

    const std::pair<std::string, VXUINT32> refused[] = {
        {"pa", ERR_AMBIGUOUS_OPTION},
        {"-rec", ERR_AMBIGUOUS_OPTION},
        {"-help", ERR_UNKNOWN_OPTION},
        {"=add", ERR_UNKNOWN_OPTION},
        {"-", ERR_UNKNOWN_OPTION},
        {"adds", ERR_UNKNOWN_OPTION},
        {"temp=" + std::string(266, 'x'), ERR_SUB_OPTION_TOO_LONG},
    };
    for (const auto& [text, error] : refused) {
        OptionId id = CMD_NONE;
        EXPECT_EQ(searchOption(text, id), error) << text;
    }
}

TEST(KeywordList, CombinesFromLeftToRightOrNotAtAll)
{
    // The third field holds the signs that a keyword may carry. Starting from 0x12, "re,-ro" adds
    // 1 for 0x13 and takes 2 away for 0x11; "none,+r" keeps 0x10 and adds 1. An error anywhere
    // leaves the bits as they were, even after a good first keyword.
    constexpr Keyword kTable[] = {{"RED", 1, "+-"}, {"ROSE", 2, "-"}, {"NONE", ~3u}, {"CLEAR", 0}};
    const std::tuple<const char*, VXUINT32, VXUINT32> cases[] = {
        {"re,-ro", 0, 0x11},
        {"none,+r", 0, 0x11},
        {"clear,rose", 0, 2},
        {"red,r", ERR_AMBIGUOUS_SUB_OPTION, 0x12},
        {"red,", ERR_UNKNOWN_SUB_OPTION, 0x12},
        {"+rose", ERR_UNKNOWN_SUB_OPTION, 0x12},
    };
    for (const auto& [list, status, expected] : cases) {
        VXUINT32 bits = 0x12;
        EXPECT_EQ(combineKeywords(list, kTable, bits), status) << list;
        EXPECT_EQ(bits, expected) << list;
    }
}

TEST(Quantities, HaveUnitsAndNeverWrap)
{
    EXPECT_EQ(parseSizeValue("7"), 7u);
    EXPECT_EQ(parseSizeValue("10KB"), 10'240u);
    // 16777215 × 2^40 still fits in 64 bits; one more would be exactly 2^64, which is refused
    // rather than wrapped to 0.
    EXPECT_EQ(parseSizeValue("16777215t"), 16'777'215ULL << 40);
    for (const char* text : {"5x", "1.5M", "-1", "16777216t", "18446744073709551616"})
        EXPECT_FALSE(parseSizeValue(text)) << text;

    // A number without a unit counts days: 7 × 86,400 = 604,800 seconds. A span in hours is not
    // one of whole days, even if it is 24 hours long.
    EXPECT_EQ(parseTimeSpan("7")->span.getTotalSeconds(), 604'800);
    EXPECT_TRUE(parseTimeSpan("7d")->wholeDays);
    EXPECT_EQ(parseTimeSpan("12hours")->span.getTotalSeconds(), 43'200);
    EXPECT_FALSE(parseTimeSpan("24h")->wholeDays);
    // The two long numbers are the first that no longer fit in signed 64-bit seconds, one given in
    // days and the other in seconds.
    for (const char* text : {"5w", "106751991167301", "9223372036854775808s"})
        EXPECT_FALSE(parseTimeSpan(text)) << text;

    EXPECT_EQ(toHex(*parseHexBytes("0aFF")), "0aff");
    for (const char* text : {"", "abc", "0g", "-1"})
        EXPECT_FALSE(parseHexBytes(text)) << text;
}

TEST(Dates, FollowTheOrderOfTheLocale)
{
    // Two-digit years turn between 80 and 81: 80 is 2080 and 81 is 1981. Eight digits carry the
    // full year.
    EXPECT_EQ(readDate("123181", VX_DATE_ORDER_MDY), VXDate(1981, 12, 31, 0, 0, 0));
    EXPECT_EQ(readDate("010280", VX_DATE_ORDER_DMY), VXDate(2080, 2, 1, 0, 0, 0));
    EXPECT_EQ(readDate("240229", VX_DATE_ORDER_YMD), VXDate(2024, 2, 29, 0, 0, 0));
    EXPECT_EQ(readDate("99991231", VX_DATE_ORDER_YMD)->getStdTime64(), 253'402'214'400);
    for (const char* text : {"1231999", "12-31-99", "12311899", "130199", "000199", "013299"})
        EXPECT_FALSE(readDate(text, VX_DATE_ORDER_MDY)) << text;
}

TEST(ServerAddress, SplitsIntoItsFields)
{
    // The account takes everything after the second colon. A comma ends the host, so in "host,a:1"
    // the colon belongs to the flags and there is no port. "host:" has port 0, which is not the
    // same as none, shown as "-".
    const std::pair<const char*, const char*> cases[] = {
        {"u:p:a:b@host:21x,ssl,gss/dir/a:b", "u|p|a:b|host|21|ssl,gss|dir/a:b"},
        {"u@host,a:1", "u|||host|-|a:1|"},
        {"host:", "|||host|0||"},
        {"/o=acme,c=us", "||||-||o=acme,c=us"},
    };
    for (const auto& [text, expected] : cases) {
        ServerAddress at;
        ASSERT_EQ(parseUserServerPath(text, at), 0u);
        std::ostringstream fields;
        fields << at.user << '|' << at.password << '|' << at.account << '|' << at.server << '|'
               << (at.port ? std::to_string(*at.port) : "-") << '|' << at.flags << '|' << at.path;
        EXPECT_EQ(fields.str(), expected);
    }
    ServerAddress address;
    EXPECT_EQ(parseServer("user@", address), ERR_UNKNOWN_SUB_OPTION);
    // Cut down to 16 bits, 65557 would become 21, so it must be refused before it is narrowed.
    for (const char* port : {"65557", "smtp"})
        EXPECT_EQ(parseServer(std::string("host:") + port, address), ERR_UNKNOWN_SUB_OPTION) << port;
    EXPECT_EQ(parseServer(std::string(261, 'h'), address), ERR_SUB_OPTION_TOO_LONG);
}

TEST(RenameRules, ReplaceEveryMatchLiterally)
{
    // The first character of a rule is its delimiter. In the replacement a backslash just makes
    // the next character literal, so `\1` gives "1" and no group. The search ends when the name is
    // used up: `.*` gives "new" once, and `x*` adds nothing after the "c".
    const std::tuple<VXCSTR, VXCSTR, VXCSTR> cases[] = {
        {LR"(/\.txt$/.log/)", L"a.txt.txt", L"a.txt.log"},
        {L"/A/b/i", L"Aa", L"bb"},
        {L"/^x/y/", L"xx", L"yx"},
        {L"|/|_|", L"dir/sub/file", L"dir_sub_file"},
        {LR"(/(a)/\1&\//)", L"a", L"1&/"},
        {L"/a//", L"banana", L"bnn"},
        {L"/.*/new/", L"old", L"new"},
        {L"/x*/-/", L"\u00e4xxbc", L"-\u00e4-b-c"},
        {L"/$/.bak/", L"a", L"a.bak"},
    };
    for (const auto& [rule, name, expected] : cases) {
        RegExReplaceList rules;
        ASSERT_TRUE(rules.add(rule)) << rule;
        VXString renamed = name;
        rules.match(renamed);
        EXPECT_EQ(renamed, VXString(expected)) << rule;
    }

    RegExReplaceList rules;
    for (const VXCSTR rule : {L"", L"/a/b", L"/a/b/I", L"/(/b/", LR"(/a/b\/)"})
        EXPECT_FALSE(rules.add(rule)) << rule;
    EXPECT_FALSE(rules.add(L"/a/" + std::wstring(1024, L'b') + L"/"));
    // Rules work one after another on the result so far: a becomes b, then b becomes c, which
    // makes two replacements.
    ASSERT_TRUE(rules.add(L"/a/b/") && rules.add(L"/b/c/"));
    VXString name = L"a";
    EXPECT_EQ(rules.match(name), 2u);
    EXPECT_EQ(name, VXString(L"c"));
}

TEST(NameTemplates, FillEveryToken)
{
    VXDateText text;
    const auto filled = [&](VXString name, VXCSTR id, VXCSTR path) { return vxNarrow(text.makeName(name, id, path)); };
    // Before a date is set, known tokens become empty. Case matters, so the unknown `{YYYY}` stays
    // as it is.
    EXPECT_EQ(filled(L"a{yyyy}{id}{archivename}{YYYY}", nullptr, nullptr), "a{YYYY}");

    text.init(VXDate(2007, 3, 4, 0, 5, 3));
    // Small `mm` is the month and large `MM` the minute; small `hh` counts 12 hours, so the hour
    // after midnight is 12 am.
    EXPECT_EQ(filled(L"{yyyy} {yy} {mm} {m} {dd} {d} {HH} {H} {hh} {h} {MM} {M} {SS} {S} {ampm}", nullptr, nullptr),
              "2007 07 03 3 04 4 00 0 12 12 05 5 03 3 am");
    // Tokens within the id are filled too. The extension starts at the last dot of the file name,
    // and a dot in the folder does not count.
    EXPECT_EQ(filled(L"{id}|{archivepath}|{archivename}|{archiveext}", L"x{yy}", L"/in.d/sales.tar.gz"),
              "x07|/in.d/|sales.tar|gz");
    EXPECT_EQ(filled(L"{archivepath}|{archivename}|{archiveext}", nullptr, L"plain"), "|plain|");
}
