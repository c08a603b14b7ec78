/*
 * Runs the file search over small real folders and compares the sorted names it stored. The
 * fixture's files are made before each test, and a single search object serves several finds in a
 * row, so each find has to start from an empty result. Beyond patterns and flags, the tests cover
 * filters, links, unreadable folders, listeners and the number of status calls. Items are read by
 * index after a find, up to the count it returned.
 */
#include "fs/FileSearch.h"
#include "FolderFixture.h"
#include "ProgressLog.h"
#include "StatusCalls.h"

#include <Arcavel/VXFileSearch.h>
#include <Arcavel/VXItemFilter.h>

#include <algorithm>
#include <map>

#include <fcntl.h>

namespace {

class FileSearchTest : public FolderFixture {
protected:
    FileSearchTest()
    {
        for (const char* name : {"a.c", "b.h", "src/x.c", "src/one/x.c", "src/one/two/x.c", "src/.git/y.c"})
            m_folder.write(name, "data");
    }

    /// The stored names, sorted.
    std::wstring find(const std::wstring& pattern, VXUINT32 flags, VXItemFilter* filter = nullptr,
                      VXItemFilterListener* listener = nullptr)
    {
        // The vector takes its size from the count that find returns, so an item that could not be
        // read by index would fail here.
        std::vector<std::wstring> names(m_search->find(pattern.c_str(), flags, filter, listener));
        for (VXUINT32 index = 0; index < names.size(); ++index)
            names[index] = item(index).getName().view();
        // The system lists folders in no fixed order, so names are compared sorted.
        std::ranges::sort(names);
        std::wstring joined;
        for (const std::wstring& name : names)
            joined += (joined.empty() ? L"" : L" ") + name;
        return joined;
    }

    VXStat item(VXUINT32 index) const
    {
        VXStat stat;
        m_search->getItem(index, stat);
        return stat;
    }

    VXFileSearchPtr m_search = vxCreateFileSearch(nullptr);
};

TEST_F(FileSearchTest, PatternAndFlagsDecideWhatIsFound)
{
    const struct {
        std::wstring pattern;
        VXUINT32 flags;
        VXCSTR found;
    } cases[] = {
        {L"*.c", 0, L"a.c"},
        {L"./a.c", 0, L"a.c"},
        {L"src", VX_SEARCH_FOLDERS, L""},
        {L"src/", 0, L"x.c"},
        {L"x.c", VX_SEARCH_RECURSE, L"src/one/two/x.c src/one/x.c src/x.c"},
        {L"src/*/?.c", 0, L".git/y.c one/x.c"},
        {L"s?c/o*/x.c", VX_SEARCH_RECURSE, L"src/one/two/x.c src/one/x.c"},
        {L"src/one/*", VX_SEARCH_RECURSE | VX_SEARCH_FOLDERS, L"two two/x.c x.c"},
        {absolute(L"src/x.c"), VX_SEARCH_RECURSE, L"x.c"},
        {absolute(L"src/x.c"), VX_SEARCH_RECURSE | VX_SEARCH_RECURSE_ABSOLUTE, L"one/two/x.c one/x.c x.c"},
        {absolute(L"src/one"), VX_SEARCH_WHOLE_FOLDER, L"x.c"},
        {L"/.." + absolute(L"*.h"), 0, L"b.h"},
        {L"missing/*", 0, L""},
        {L"a.c/*", 0, L""},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(find(test.pattern, test.flags), test.found) << test.pattern;
        // A path that is missing, or that leads through a file, is an empty result and not an
        // unread folder.
        EXPECT_TRUE(m_search->getUnreadFolders().empty()) << test.pattern;
    }
    find(L"/", 0);
    EXPECT_STREQ(m_search->getSearchPath(), L"/");
}

TEST_F(FileSearchTest, NamesItemsByPathStorageAndConversion)
{
    m_folder.write("src/long name.html", "");
    // Set once and kept across the finds below; only the relative storage makes use of it.
    m_search->setRelativePath(absolute(L"").c_str());
    const auto stored = [&](VX_PATH_STORE store, VX_NAME_CONVERT conversion) {
        m_search->setPathStorage(store);
        m_search->setNameConvert(conversion);
        return find(L"src/*.html", 0);
    };
    EXPECT_EQ(stored(VX_PATH_STORE_NONE, VX_NAME_CONVERT_NONE), L"long name.html");
    EXPECT_EQ(stored(VX_PATH_STORE_RELATIVE, VX_NAME_CONVERT_NONE), L"src/long name.html");
    EXPECT_EQ(stored(VX_PATH_STORE_FULL, VX_NAME_CONVERT_NONE), absolute(L"src/long name.html"));
    EXPECT_EQ(stored(VX_PATH_STORE_RELATIVE, VX_NAME_CONVERT_DOS), L"SRC/LONGNA~1.HTM");

    VXString onDisk;
    // The path on disk stays the real one, although the item was just stored under a short
    // relative name.
    m_search->getFileName(0, onDisk);
    EXPECT_EQ(onDisk.c_str(), absolute(L"src/long name.html"));
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, item(1));
}

TEST_F(FileSearchTest, ClimbingStoresNamesFromWhereItArrived)
{
    // This folder really has a star in its name. Were the path reached by climbing read as a
    // pattern again, w* would also match wild, and other would be found as well.
    m_folder.write("w*/here/file", "");
    m_folder.write("w*/there/mine", "");
    m_folder.write("wild/there/other", "");
    m_search->setRelativePath(L"w*/here");
    EXPECT_EQ(find(L"../there/*", 0), L"there/mine");
}

TEST_F(FileSearchTest, UsesTheCallersExclusionsAndTypes)
{
    const auto without = [&](const std::wstring& excluded) {
        const VXItemFilterPtr filter = vxCreateItemFilter();
        // The include pattern has no effect on the results: the pattern given to find decides.
        // Exclusions and file types do count.
        filter->addIncludePattern(L"not used");
        filter->addExcludePattern(excluded.c_str());
        filter->setIncludeFileTypes(VX_FILE_TYPE_REGULAR);
        return find(L"src/*", VX_SEARCH_RECURSE, filter);
    };
    // Exclusions match a bare name at any depth, a path below the start, the path as searched or
    // an absolute path. The y.c in src/.git is in none of these results, although no exclusion
    // names it.
    EXPECT_EQ(without(L"x.*"), L"");
    EXPECT_EQ(without(L"two/*"), L"one/x.c x.c");
    EXPECT_EQ(without(L"src/one/*"), L"x.c");
    EXPECT_EQ(without(absolute(L"src/x.c")), L"one/two/x.c one/x.c");
}

TEST_F(FileSearchTest, FollowsLinksOnRequestAndEndsOnCycles)
{
    m_folder.run("mkdir -p l/sub && cd l && touch sub/f && ln -s sub same && ln -s .. sub/up1 && ln -s .. sub/up2"
                 "&& ln -s nowhere dangling");
    EXPECT_EQ(find(L"l/*", VX_SEARCH_RECURSE), L"dangling same sub/f sub/up1 sub/up2");
    // Followed, same and sub are one folder under two names, and both are walked. The links up1
    // and up2 lead back to a folder the walk is already inside, so they end there. Remembering
    // each visited folder instead would lose same/f or sub/f.
    EXPECT_EQ(find(L"l/*", VX_SEARCH_RECURSE | VX_SEARCH_FOLLOW_LINKS), L"dangling same/f sub/f");
    EXPECT_EQ(find(L"l/*f", VX_SEARCH_RECURSE | VX_SEARCH_FOLLOW_LINKS), L"same/f sub/f");
    ASSERT_EQ(find(L"l/same", 0), L"same");
    EXPECT_EQ(item(0).getLinkName(), L"sub");
}

TEST_F(FileSearchTest, NeedsOneStatusCallForEachOfAHundredThousandFiles)
{
    constexpr int kFolders = 10;
    constexpr int kFilesEach = 10'000;
    for (int folder = 0; folder < kFolders; ++folder) {
        const std::string path = "many/" + std::to_string(folder);
        std::filesystem::create_directories(path);
        for (int file = 0; file < kFilesEach; ++file) {
            const int descriptor = open((path + "/f" + std::to_string(file)).c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(descriptor, 0);
            close(descriptor);
        }
    }
    VXUINT32 found = 0;
    const long calls =
        countStatusCalls([&] { found = m_search->find(L"many/*", VX_SEARCH_RECURSE, nullptr, nullptr); });
    EXPECT_EQ(found, VXUINT32{kFolders * kFilesEach});
    // The lower bound shows that the calls are really being counted; a counter that saw nothing
    // would pass the upper one.
    EXPECT_GE(calls, kFolders * kFilesEach);
    // Beyond the files: the folders, each met as an entry and opened, and the start of the walk.
    constexpr int kOtherCalls = 2 * kFolders + 10;
    // The bound is 100,030, so even one extra call for every thousandth file would break it.
    EXPECT_LE(calls, kFolders * kFilesEach + kOtherCalls);
}

TEST_F(FileSearchTest, KeepsTheFoldersThatItCouldNotList)
{
    if (!m_folder.reachableAsAnotherUser())
        GTEST_SKIP() << "another user cannot reach " << m_folder.path();
    // The byte 377 (octal) is not valid UTF-8, so the folder's wide name gets a question mark in
    // its place.
    m_folder.run("mkdir \"src/$(printf 'bad\\377')\" && chmod 0 src/one");
    // Mode 0 does not stop root, so the search has to run without privileges. The rest of the tree
    // is still found.
    unprivileged([&] { EXPECT_EQ(find(L"src/x.c", VX_SEARCH_RECURSE), L"x.c"); });
    std::map<std::wstring, VXUINT32> unread;
    // A map makes the comparison independent of the order in which the folders were met.
    for (const auto& [path, status] : m_search->getUnreadFolders())
        unread[path.c_str()] = status;
    const decltype(unread) expected{{absolute(L"src/one/"), VX_E_FILE_ACCESS_DENIED},
                                    {absolute(L"src/bad?/"), VX_E_FILE_NOT_FOUND}};
    EXPECT_EQ(unread, expected);
}

class Renamer final : public VXItemFilterListener {
public:
    VXUINT32 onFilterItem(VXArchiveRootFolder*, VXCSTR name, VXStat& stat, FILTER_ACTION) override
    {
        // The name is changed before the answer is given, so accepted items are stored under the
        // new name. The test for a.c uses the name passed in, which carries a folder in front.
        stat.setName(L"renamed");
        return vxView(name).ends_with(L"/a.c") ? VX_S_OK : refusal;
    }
    VXUINT32 onReplaceItem(VXArchiveRootFolder*, VXCSTR, const VXStat&, const VXStat&, FILTER_ACTION,
                           VXString&) override
    {
        return VX_E_FAIL;
    }

    // Public so that the test can turn skipping into aborting between two finds.
    VXUINT32 refusal = VX_S_SKIP;
};

TEST_F(FileSearchTest, ListenersCanRenameSkipCancelAndAbort)
{
    const auto renamer = vxMake<Renamer>();
    EXPECT_EQ(find(L"*", 0, nullptr, renamer), L"renamed");
    renamer->refusal = VX_E_ABORT;
    EXPECT_RAISES(VX_E_ABORT, find(L"*", 0, nullptr, renamer));

    const auto log = vxMake<ProgressLog>();
    const auto context = log->makeContext();
    m_search = vxCreateFileSearch(context);
    // The answer function holds this by reference, so changing it later changes what the next find
    // is told.
    VXUINT32 answerAtSecondFolder = VX_E_CANCEL;
    log->answer = [&](const auto& event) { return event.text == absolute(L"src/") ? answerAtSecondFolder : VX_S_OK; };
    // Cancelling ends the search quietly and keeps what was found so far; aborting raises instead.
    EXPECT_EQ(find(L"*", VX_SEARCH_RECURSE), L"a.c b.h");
    // The end of the search is reported exactly once even though it was cancelled.
    EXPECT_EQ(log->values(ProgressLog::end, VX_PROGRESS_FILE_SEARCH).size(), 1u);
    answerAtSecondFolder = VX_E_ABORT;
    EXPECT_RAISES(VX_E_ABORT, find(L"*", VX_SEARCH_RECURSE));
}

} // namespace

TEST_F(FileSearchTest, TakingAnItemGivesWhatReadingItGaveAndKeepsItsAttributes)
{
    const VXUINT32 count = m_search->find(L"src/*.c", 0, nullptr, nullptr);
    ASSERT_EQ(count, 1U);
    VXString path;
    m_search->getFileName(0, path);
    // Reading comes first, as the copy is what the taken item is compared with.
    const VXStat read = item(0);
    const VXUINT32 attributes = m_search->getFileAttributes(0);

    VXString takenPath;
    VXStat taken;
    static_cast<FileSearch&>(*m_search).takeItem(0, takenPath, taken);
    EXPECT_EQ(takenPath, path);
    EXPECT_EQ(taken.getName(), read.getName());
    EXPECT_EQ(taken.getSize(), read.getSize());
    EXPECT_EQ(taken.getModifyDate(), read.getModifyDate());
    // Taking an item leaves its place in the list: attributes and count must still answer for its
    // index.
    EXPECT_EQ(m_search->getFileAttributes(0), attributes);
    EXPECT_EQ(m_search->getCount(), 1U);
    EXPECT_THROW(static_cast<FileSearch&>(*m_search).takeItem(1, takenPath, taken), VXException);
}
