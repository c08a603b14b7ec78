/*
 * Checks the wildcard matcher against answers worked out independently. Unix rules are compared
 * with the system's fnmatch and path rules with a small recursive matcher over components, both on
 * random names and patterns drawn from fixed seeds so that a failure repeats. A long pattern of
 * stars then guards the running time, and a table pins cases on which the rule sets differ.
 */
#include "support/Testing.h"

#include <Arcavel/VXFileMatch.h>

#include <random>
#include <span>

#include <fnmatch.h>

namespace {

TEST(FileMatch, UnixRulesAgreeWithFnmatch)
{
    std::mt19937 random(1);
    const auto draw = [&](std::string_view alphabet) {
        // Lengths run from 0 to 7, so empty names and empty patterns are compared too.
        std::string text(random() % 8, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        return text;
    };
    int matches = 0;
    for (int round = 0; round < 300'000; ++round) {
        // The repeated letter makes chance matches likely. The backslash is drawn because fnmatch
        // with flags 0 takes it as an escape in the pattern, and a slash is then an ordinary
        // character that a star may cross.
        const std::string name = draw("aaaab./*?\\");
        const std::string pattern = draw("aaab./***??\\");
        const bool expected = fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
        ASSERT_EQ(vxFileMatchUnix(VXString(name).c_str(), VXString(pattern).c_str()), expected)
            << name << " against " << pattern;
        matches += expected;
    }
    // Without enough matches the comparison would prove little, since a matcher that refused
    // everything would agree on each mismatch.
    EXPECT_GT(matches, 10'000);
}

/// Whether the components from `name` on match those from `pattern` on, trying every span for each "**".
bool matchesByComponents(std::span<const std::string> name, std::span<const std::string> pattern)
{
    if (pattern.empty())
        return name.empty();
    if (pattern.front() == "**") {
        for (std::size_t skipped = 0; skipped <= name.size(); ++skipped) {
            if (matchesByComponents(name.subspan(skipped), pattern.subspan(1)))
                return true;
        }
        return false;
    }
    // Matching one component at a time keeps a star from crossing a slash.
    return !name.empty() && fnmatch(pattern.front().c_str(), name.front().c_str(), 0) == 0 &&
           matchesByComponents(name.subspan(1), pattern.subspan(1));
}

TEST(FileMatch, PathRulesAgreeWithMatchingComponentByComponent)
{
    std::mt19937 random(3);
    const auto draw = [&](std::initializer_list<const char*> parts, std::size_t most) {
        std::vector<std::string> components(random() % (most + 1));
        std::string path;
        for (std::string& component : components) {
            component = parts.begin()[random() % parts.size()];
            path += (path.empty() ? "" : "/") + component;
        }
        // Components and joined text come from the same draw, so the reference matcher never has
        // to split a path itself.
        return std::pair{components, path};
    };
    for (int round = 0; round < 100'000; ++round) {
        const auto [pattern, patternText] = draw({"a", "b", "*", "a*", "?", "*b", "**", "**"}, 5);
        const auto [name, nameText] = draw({"a", "b", "ab", "ba", "aa"}, 6);
        ASSERT_EQ(vxFileMatchPath(VXString(nameText).c_str(), VXString(patternText).c_str()),
                  matchesByComponents(name, pattern))
            << nameText << " against " << patternText;
    }
}

TEST(FileMatch, ManyStarsDoNotExplode)
{
    std::wstring pattern;
    for (int star = 0; star < 100; ++star)
        pattern += L"*a";
    const std::wstring name(5000, L'a');
    // The name has 5000 letters for 100 stars to share out. With the b added no split can match,
    // so a matcher that went back to every earlier star would have to try them all before saying
    // no.
    EXPECT_TRUE(vxFileMatchUnix(name.c_str(), pattern.c_str()));
    EXPECT_FALSE(vxFileMatchUnix(name.c_str(), (pattern + L'b').c_str()));
}

TEST(FileMatch, EachRuleSetHasItsOwnWildcards)
{
    const struct {
        VXUINT32 rules;
        VXCSTR name;
        VXCSTR pattern;
        bool matches;
    } cases[] = {
        {VX_FILE_MATCH_UNIX, L"a.tar.tar.gz", L"*.tar.gz", true},
        {VX_FILE_MATCH_UNIX, L"a", L"[a]", false},
        {VX_FILE_MATCH_UNIX, L"README", L"*.*", false},
        {VX_FILE_MATCH_DOS, L"README", L"*.*", true},
        {VX_FILE_MATCH_DOS, L"FILE.TXT", L"FILE?.TXT", true},
        {VX_FILE_MATCH_DOS, L"FILE1.TXT", L"FILE?.TXT", true},
        {VX_FILE_MATCH_DOS, L"FILE12.TXT", L"FILE?.TXT", false},
        {VX_FILE_MATCH_DOS, L"A.B", L"A?B", false},
        {VX_FILE_MATCH_DOS, L"A.B", L"A.B.*", false},
        {VX_FILE_MATCH_DOS, L"AAAB", L"*AAB", true},
        {VX_FILE_MATCH_DOS, L"A\\B", L"A\\?", true},
        {VX_FILE_MATCH_DOS, L"file.txt", L"FILE.TXT", false},
        {VX_FILE_MATCH_PATH, L"a.c", L"**/*.c", true},
        {VX_FILE_MATCH_PATH, L"src/x/y/a.c", L"**/*.c", true},
        {VX_FILE_MATCH_PATH, L"src/a.c", L"*.c", false},
        {VX_FILE_MATCH_PATH, L"a.c", L"src/**/*.c", false},
        {VX_FILE_MATCH_PATH, L"a/b/c", L"a/**/b/**/**/c", true},
        {VX_FILE_MATCH_PATH, L"a/b/b/c/x/d", L"a/**/b/c/**/d", true},
        {VX_FILE_MATCH_PATH, L"a/x/d", L"a/**/b/c/**/d", false},
        {VX_FILE_MATCH_PATH, L"a/b", L"/a//b/", true},
        {VX_FILE_MATCH_PATH, L"", L"**", true},
        {VX_FILE_MATCH_PATH, L"a", L"", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(vxFileMatch(test.name, test.pattern, test.rules), test.matches) << test.name << " " << test.pattern;
}

} // namespace
