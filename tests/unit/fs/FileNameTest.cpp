/*
 * Pins how file names are converted, numbered, taken apart, joined and trimmed, mostly through
 * tables of an input and the exact result. The helpers run each conversion in place on a fresh
 * string, so the cases don't depend on each other. The trimming tests belong together: whenever
 * the quick check says that a path is trimmed already, the real trimming is run on it as well and
 * has to agree.
 */
#include "support/Testing.h"

#include <Arcavel/VXFileName.h>

#include <array>

namespace {

struct Conversion {
    VXCSTR from;
    VXCSTR to;
};

TEST(FileName, ConvertsAttributesBetweenFamilies)
{
    // The octal values are Unix modes: 040000 marks a folder, 0100000 a regular file, and 0444 has
    // no write bits. The first conversion yields permissions alone, while the second also yields a
    // file type.
    EXPECT_EQ(vxFileNameConvertAttributes(0x20, VX_OS_DOS_FAMILY, VX_OS_HOST), 0666u);
    EXPECT_EQ(vxFileNameConvertAttributes(0x81, VX_OS_DOS_FAMILY, VX_OS_HOST), 0100444u);
    EXPECT_EQ(vxFileNameConvertAttributes(0x10, VX_OS_DOS_FAMILY, VX_OS_HOST), 040777u);
    EXPECT_EQ(vxFileNameConvertAttributes(040755, VX_OS_HOST, VX_OS_DOS_FAMILY), 0x10u);
    EXPECT_EQ(vxFileNameConvertAttributes(0100444, VX_OS_HOST, VX_OS_DOS_FAMILY), 0x81u);
    // Between the host and the Unix family the mode passes through unchanged.
    EXPECT_EQ(vxFileNameConvertAttributes(0100444, VX_OS_HOST, VX_OS_UNIX_FAMILY), 0100444u);
}

void expectShortNames(VX_NAME_CONVERT conversion, std::initializer_list<Conversion> cases)
{
    for (const auto& [from, to] : cases) {
        // The conversion rewrites its argument, so each case gets its own copy.
        VXString path = from;
        vxFileNameConvertPath(path, conversion);
        EXPECT_STREQ(path.c_str(), to) << from;
    }
}

TEST(FileName, MakesShortNames)
{
    // A name that has to change keeps up to six characters and gets ~1, with three characters of
    // extension: verylongname.html gives VERYLO, ~1 and HTM. Spaces and inner dots are dropped,
    // and a semicolon becomes an underscore. A stem of two letters takes in the extension
    // (ABHTML~1.HTM), one of three does not (ABC~1.HTM). Folders are converted one by one as well.
    expectShortNames(VX_NAME_CONVERT_DOS, {{L"verylongname.html", L"VERYLO~1.HTM"},
                                           {L"a b.txt", L"AB~1.TXT"},
                                           {L"a;b.c.d", L"A_BC~1.D"},
                                           {L"ab.html", L"ABHTML~1.HTM"},
                                           {L"abc.html", L"ABC~1.HTM"},
                                           {L".htaccess", L"HTACCE~1.HTA"},
                                           {L"file.", L"FILE"},
                                           {L"/usr/readme.txt", L"/USR/README.TXT"},
                                           {L"eightchr/x", L"EIGHTC~1/X"},
                                           {L"dir.ext/file.txt", L"DIR~1.EXT/FILE.TXT"},
                                           {L"a b/x", L"AB~1/X"}});
    // Here names are cut without a number: the stem to eight characters, the extension to three.
    // Of several dots only the last part counts as extension, so a.b.c becomes A.C, and a drive is
    // dropped while a root slash stays.
    expectShortNames(VX_NAME_CONVERT_OS2, {{L"verylongname.html", L"VERYLONG.HTM"},
                                           {L"a.b.c", L"A.C"},
                                           {L"a b;c", L"A_B!C"},
                                           {L"c:\\long folder/x", L"LONG_FOL/X"},
                                           {L"/usr/x", L"/USR/X"}});
    // Even without a conversion, backslashes become slashes.
    expectShortNames(VX_NAME_CONVERT_NONE, {{L"a\\long name", L"a/long name"}});
}

void expectNextNames(VX_NAME_CONVERT conversion, std::initializer_list<Conversion> cases)
{
    for (const auto& [from, to] : cases) {
        VXString name = from;
        vxFileNameIncrementName(name, conversion);
        EXPECT_STREQ(name.c_str(), to) << from;
    }
}

TEST(FileName, NumbersNames)
{
    // The number goes before the extension, and only digits in parentheses are counted on; (x) and
    // () get a new number behind them. A leading dot or a dot in a folder starts no extension. The
    // row of twenty nines exceeds 64 bits, so counting must not go through an integer of that
    // size.
    expectNextNames(VX_NAME_CONVERT_NONE, {{L"report.txt", L"report(1).txt"},
                                           {L"x(9).tar", L"x(10).tar"},
                                           {L"a(x).txt", L"a(x)(1).txt"},
                                           {L"a().txt", L"a()(1).txt"},
                                           {L".profile", L".profile(1)"},
                                           {L"dir.d/file", L"dir.d/file(1)"},
                                           {L"a(99999999999999999999)", L"a(100000000000000000000)"},
                                           {L"", L"(1)"}});
    // The stem gives up letters to make room for the number: ABCDEFG with ~1 would have nine
    // characters, so it becomes ABCDEF~1, and NAME~9 becomes NAM~10. A name that is only ~9 has
    // nothing to give and grows. A trailing slash stays behind the number.
    expectNextNames(VX_NAME_CONVERT_DOS, {{L"A.TXT", L"A~1.TXT"},
                                          {L"ABC9.TXT", L"ABC9~1.TXT"},
                                          {L"ABCDEFG.TXT", L"ABCDEF~1.TXT"},
                                          {L"ABCDEFGHIJ", L"ABCDEFGH~1"},
                                          {L"NAME~9.TXT", L"NAM~10.TXT"},
                                          {L"DIR~1/", L"DIR~2/"},
                                          {L"D/~9", L"D/~10"},
                                          {L"A.B/C", L"A.B/C~1"}});
    // The number has no mark of its own here, so trailing digits are the counter. A carry takes
    // the place of a letter, as from ABC9 to AB10, and only a name made of digits alone grows.
    expectNextNames(
        VX_NAME_CONVERT_OS2,
        {{L"ABC.TXT", L"ABC1.TXT"}, {L"ABCDEFGH", L"ABCDEFG1"}, {L"ABC9.TXT", L"AB10.TXT"}, {L"9.TXT", L"10.TXT"}});
}

TEST(FileName, NumbersOnlyWithinTheBuffer)
{
    // Six characters and the terminator fill the array exactly. Going from 8 to 9 fits; going from
    // 9 to 10 would need an eighth place, so it has to raise and leave the text as it was.
    std::array<wchar_t, 7> buffer{L"a(8).c"};
    EXPECT_STREQ(vxFileNameIncrementName(buffer.data(), buffer.size(), VX_NAME_CONVERT_NONE), L"a(9).c");
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, vxFileNameIncrementName(buffer.data(), buffer.size(), VX_NAME_CONVERT_NONE));
    EXPECT_STREQ(buffer.data(), L"a(9).c");
}

TEST(FileName, TakesPathsApartAndJoinsThem)
{
    for (const auto& [path, name] :
         {Conversion{L"a/b/c.txt", L"c.txt"}, {L"a/b/", L"b/"}, {L"/a", L"a"}, {L"/", L""}, {L"a", L"a"}})
        EXPECT_STREQ(vxFileNameFindName(path), name) << path;

    // Each component keeps the slash that ends it, and the root and an empty component count too:
    // "/", "a/", "/" and "b/" make four.
    EXPECT_EQ(vxFileNameGetPathComponentCount(L"/a//b/"), 4u);
    VXString part;
    EXPECT_TRUE(vxFileNameGetPathComponent(part, L"a/b/c", 1));
    EXPECT_EQ(part, L"b/");
    EXPECT_TRUE(vxFileNameGetPathComponents(part, L"/usr/local/bin", 2));
    EXPECT_EQ(part, L"/usr/");
    // Asking for more components than there are fails and also clears what the last call left in
    // the string.
    EXPECT_FALSE(vxFileNameGetPathComponents(part, L"a/b", 3));
    EXPECT_TRUE(part.isEmpty());

    // Only the last dot after the last slash starts an extension, so the dot in the folder d.x is
    // left alone.
    for (const auto& [path, stem] : {Conversion{L"d/a.tar.gz", L"d/a.tar"}, {L"d.x/a", L"d.x/a"}, {L"a.b", L"a"}}) {
        vxFileNameGetNameWithoutExtension(part, path);
        EXPECT_EQ(part, stem);
    }
    for (const auto& [folder, joined] : {Conversion{L"d", L"d/x"}, {L"d/", L"d/x"}, {L"", L"x"}}) {
        vxFileNameMakePath(part, folder, L"x");
        EXPECT_EQ(part, joined);
    }
}

TEST(FileName, TrimsNames)
{
    std::wstring deep;
    // Together with the final f this makes 4001 characters in components of one each, which must
    // come back whole.
    for (int level = 0; level < 2000; ++level)
        deep += L"d/";
    const struct {
        std::wstring name;
        VXUINT32 os;
        VXUINT32 flags;
        std::wstring trimmed;
        // The result names what was really done, not what was asked for: a name of 255 characters
        // reports nothing under the length limit, while one of 256 is cut to 252 and reports it.
        VXUINT32 result;
    } cases[] = {
        {L"/a/./b/../c//d.txt", VX_OS_NONE, VX_TRIM_REMOVE_ROOT, L"a/c/d.txt", VX_TRIM_REMOVE_ROOT},
        {L"../a/../../x", VX_OS_NONE, 0, L"x", 0x20000 | VX_TRIM_UNRESOLVED_PARENT},
        {L"a/..", VX_OS_NONE, 0, L"a/..", 0},
        {L"C:/dir/f", VX_OS_NONE, VX_TRIM_REMOVE_DRIVE, L"dir/f", VX_TRIM_REMOVE_DRIVE},
        {L"C:/a:b/c?", VX_OS_DOS_FAMILY, 0, L"C:/a_b/c_", VX_TRIM_REPLACE_INVALID},
        {L"a/b/", VX_OS_NONE, VX_TRIM_REMOVE_TRAILING_SLASH, L"a/b", VX_TRIM_REMOVE_TRAILING_SLASH},
        {std::wstring(255, L'x'), VX_OS_HOST, VX_TRIM_LIMIT_LENGTH, std::wstring(255, L'x'), 0},
        {std::wstring(256, L'x'), VX_OS_HOST, VX_TRIM_LIMIT_LENGTH, std::wstring(252, L'x'), VX_TRIM_LIMIT_LENGTH},
        {deep + L"f", VX_OS_HOST, 0, deep + L"f", 0},
    };
    for (const auto& test : cases) {
        VXString trimmed;
        EXPECT_EQ(vxFileNameTrimName(trimmed, test.name.c_str(), test.os, test.flags), test.result) << test.name;
        EXPECT_EQ(trimmed.c_str(), test.trimmed);
    }
}

// Whoever files many paths skips the trimming for those that it would leave alone, so a yes must never be wrong.
TEST(FileName, KnowsWhichPathsTrimmingLeavesAlone)
{
    const struct {
        std::wstring path;
        VXUINT32 os;
        VXUINT32 flags;
        // A no promises less than a yes: a/.. gets a no here, although the trimming table above
        // shows it coming back unchanged when no system's rules apply.
        bool trimmed;
    } cases[] = {
        {L"a/b/c.txt", VX_OS_HOST, VX_TRIM_REMOVE_TRAILING_SLASH, true},
        {L"a/b/", VX_OS_HOST, VX_TRIM_REMOVE_TRAILING_SLASH, true},
        {L"a/b/", VX_OS_HOST, 0, true},
        {L"", VX_OS_HOST, 0, true},
        {L"a/.../.b/c.", VX_OS_NONE, 0, true},
        {L"C:/x", VX_OS_HOST, 0, true},
        {L"C:/x", VX_OS_HOST, VX_TRIM_REMOVE_DRIVE, false},
        {L"/a", VX_OS_HOST, VX_TRIM_REMOVE_ROOT, false},
        {L"/a", VX_OS_HOST, 0, false},
        {L"a//b", VX_OS_HOST, 0, false},
        {L"a/b//", VX_OS_HOST, VX_TRIM_REMOVE_TRAILING_SLASH, false},
        {L"a/./b", VX_OS_HOST, 0, false},
        {L"./a", VX_OS_HOST, 0, false},
        {L"a/../b", VX_OS_HOST, 0, false},
        {L"a/..", VX_OS_HOST, 0, false},
        {L"a:b", VX_OS_DOS_FAMILY, 0, false},
        {std::wstring(256, L'x'), VX_OS_HOST, VX_TRIM_LIMIT_LENGTH, false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(vxFileNameIsTrimmed(test.path, test.os, test.flags), test.trimmed) << test.path;
        // Only a yes is held against the real trimming, because a needless no costs time but
        // changes no name.
        if (!test.trimmed)
            continue;
        // A trailing slash is reported even when the caller did not ask for its removal, and it is
        // dropped only when he did.
        const bool slash = test.path.ends_with(L'/');
        VXString trimmed;
        EXPECT_EQ(vxFileNameTrimName(trimmed, test.path.c_str(), test.os, test.flags),
                  slash ? VX_TRIM_REMOVE_TRAILING_SLASH : 0)
            << test.path;
        const bool dropped = slash && (test.flags & VX_TRIM_REMOVE_TRAILING_SLASH);
        // The bool counts as 0 or 1 here, so one character at most is cut off.
        EXPECT_EQ(trimmed.c_str(), test.path.substr(0, test.path.size() - dropped)) << test.path;
    }
}

TEST(FileName, KeepsThePartOfAPathThatIsToBeStored)
{
    const auto stored = [](VX_PATH_STORE store, VXCSTR base, VXCSTR path) {
        // The old text must be replaced even where the result is empty, as when the path equals
        // the base.
        VXString name = L"stale";
        vxFileNameTrimPath(name, store, base, path);
        return std::wstring(name.view());
    };
    EXPECT_EQ(stored(VX_PATH_STORE_NONE, L"/home/u/", L"/home/u/docs/a"), L"a");
    EXPECT_EQ(stored(VX_PATH_STORE_FULL, L"/home/u/", L"/home/u/docs/a"), L"home/u/docs/a");
    EXPECT_EQ(stored(VX_PATH_STORE_RELATIVE, L"/home/u/", L"/home/u/docs/a"), L"docs/a");
    EXPECT_EQ(stored(VX_PATH_STORE_RELATIVE, L"/home/u", L"/home/u/docs/a"), L"docs/a");
    // The base has to end at a component: /home/u is no base of /home/user/x, which is then stored
    // in full without its root.
    EXPECT_EQ(stored(VX_PATH_STORE_RELATIVE, L"/home/u", L"/home/user/x"), L"home/user/x");
    EXPECT_EQ(stored(VX_PATH_STORE_SPECIFY, L"/home/u", L"/home/u"), L"");
}

} // namespace
