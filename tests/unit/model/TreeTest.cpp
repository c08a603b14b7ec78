/*
 * Tests the tree behind an archive: how paths are filed, numbered, looked up, walked and removed,
 * then item attributes, status fields and alternate stream names. Most tests build a tree with
 * archiveOf() and compare it with a listOf() string, in which folders end in "/" and come before
 * the files beside them. Small item classes supply links, streams and a count of name reads. That
 * count lets the large tests limit the work done without measuring time.
 */
#include "TestArchive.h"

#include <Arcavel/VXAltStream.h>
#include <Arcavel/VXSHLink.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>

namespace {

constexpr VXUINT32 kAll = VX_ITEM_FILES_AND_FOLDERS;

class LinkItem final : public VXSmartObject<BaseArchiveItem, VXSHLink> {
public:
    LinkItem() { setFlags(VX_ITEM_FLAG_LINK, 0); }
    VX_LINK_TYPE isLink() const override { return VX_LINK_SYMBOLIC; }
    VX_LINK_TYPE getLinkInfo(VXString&) const override { return isLink(); }
    VXArchiveItem* getLinkedItem(VXUINT32) override { return target; }

    // A plain pointer that keeps nothing alive, so the target must outlive every lookup through
    // the link.
    VXArchiveItem* target = nullptr;
};

class ItemWithStreams final : public BaseArchiveItem {
public:
    ItemWithStreams()
    {
        setFlags(VX_ITEM_FLAG_HAS_ALT_STREAMS, 0);
        // Members are initialised before the constructor body runs, so the folder already exists
        // here. The "@" in the name is there to test the doubling in pseudo names.
        m_streams->insertItem(TestArchive::named(L"s@1"), 0);
    }
    void* getInterface(VXUINT32 id) override
    {
        // The streams are handed out as the item's collection, while the flag set in the
        // constructor announces them.
        return id == VX_IID_ITEM_COLLECTION ? m_streams->getInterface(id) : BaseArchiveItem::getInterface(id);
    }

private:
    VXPtr<ArchiveFolder> m_streams = vxMake<ArchiveFolder>();
};

class CountingItem final : public BaseArchiveItem {
public:
    VXCSTR getName() const override
    {
        ++nameReads;
        return BaseArchiveItem::getName();
    }
    // Shared by all instances, so each test that counts must reset it first. Reads made by the
    // test itself count too.
    static inline VXUINT64 nameReads = 0;
};

// ASSERT_TRUE needs a function that returns void, and a failure here leaves only this helper, not
// the calling test.
void addLink(TestArchive& archive, std::wstring_view path, VXArchiveItem* target)
{
    const VXPtr<LinkItem> link = TestArchive::named<LinkItem>(path);
    link->target = target;
    ASSERT_TRUE(archive.root->addItem(link, 0));
}

// The file counts as a level: 3 gives "d/d/f" and 1 gives just "f".
std::wstring pathOfDepth(VXUINT32 levels)
{
    std::wstring path;
    for (VXUINT32 level = 1; level < levels; ++level)
        path += L"d/";
    return path + L"f";
}

TEST(Tree, AVirtualFolderBecomesRealInPlace)
{
    const auto archive = archiveOf({L"b", L"a/x", L"A"});
    VXArchiveItem* folder = archive->findItem(L"a", VX_ITEM_FLAG_FOLDER);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->getFlags(), 0x31u);
    EXPECT_EQ(folder->getAttributes(), 0x41ED0010u);
    EXPECT_EQ(folder->getUsageMask(), 0xE0023u);

    // The real entry takes over the existing object, so pointers to the folder stay valid and its
    // contents stay in place.
    EXPECT_EQ(archive->add(L"a/"), folder);
    EXPECT_EQ(folder->getFlags(), VX_ITEM_FLAG_FOLDER | VX_ITEM_FLAG_UNCHANGED);
    EXPECT_EQ(listOf(archive), "a/ a/x A b");
    EXPECT_EQ(listOf(archive, VX_ITEM_FLAG_NON_FOLDER), "a/x A b");
    EXPECT_EQ(archive->itemCount(VX_ITEM_FLAG_NON_FOLDER, true), 3u);

    // Only the entry goes. The folder still holds a/x and therefore falls back to being virtual.
    vx_qi<ArchiveFolderItem>(folder)->removeRealItem();
    EXPECT_TRUE(folder->hasFlag(VX_ITEM_FLAG_VIRTUAL));
    EXPECT_EQ(listOf(archive), "a/ a/x A b");
}

TEST(Tree, FilesANameAsTheFlagsSay)
{
    // "filed" is the path of the returned item and "tree" the whole listing afterwards. A file and
    // a folder may not share a name, so "d" is refused and "x/" becomes "x(1)/", unless the name
    // is raw. In "/../d//./e/../z" the step above the root, the empty part and "." vanish and
    // "e/.." cancels out, which leaves "d/z"; a raw ".." is an ordinary folder name.
    const struct {
        VXCSTR path;
        VXUINT32 flags;
        const char* filed;
        const char* tree;
    } cases[] = {
        {L"x", 0, "(none)", "d/ d/y x"},
        {L"d", 0, "(none)", "d/ d/y x"},
        {L"x/", 0, "(none)", "d/ d/y x"},
        {L"x", VX_INSERT_REPLACE, "x", "d/ d/y x"},
        {L"x", VX_INSERT_MAKE_UNIQUE, "x(1)", "d/ d/y x x(1)"},
        {L"x/", VX_INSERT_MAKE_UNIQUE, "x(1)/", "d/ d/y x(1)/ x"},
        {L"", VX_INSERT_MAKE_UNIQUE, "no_name", "d/ d/y no_name x"},
        {L"", VX_INSERT_MAKE_UNIQUE | VX_INSERT_SKIP_EMPTY, "(none)", "d/ d/y x"},
        {L"d", VX_INSERT_RAW_NAME, "d", "d/ d/y d x"},
        {L"z", VX_INSERT_ONLY_ITEM, "z", "d/ d/y z"},
        {L"/../d//./e/../z", 0, "d/z", "d/ d/y d/z x"},
        {L"../z", VX_INSERT_RAW_NAME, "../z", "../ ../z d/ d/y x"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(vxNarrow(test.path) + " with " + std::to_string(test.flags));
        const auto archive = archiveOf({L"x", L"d/y"});
        const VXArchiveItem* item = archive->add(test.path, test.flags);
        EXPECT_EQ(pathOf(item), test.filed);
        EXPECT_EQ(listOf(archive), test.tree);
        // Filing marks the tree dirty only with VX_INSERT_MAKE_UNIQUE, and a refused item does not
        // mark it even then.
        EXPECT_EQ(archive->root->isDirty(), item && (test.flags & VX_INSERT_MAKE_UNIQUE));
    }
}

TEST(Tree, NumbersARepeatedNameWithoutEndAndWithoutGivingANumberTwice)
{
    // Names already numbered in the archive itself, including one that the count would reach.
    const auto archive = archiveOf({L"x(2)", L"x(1500)"});
    constexpr VXUINT32 kRepeats = 3000;
    std::set<std::wstring> names = {L"x(2)", L"x(1500)"};
    CountingItem::nameReads = 0;
    for (VXUINT32 i = 0; i < kRepeats; ++i) {
        const VXArchiveItem* item =
            archive->root->addItem(TestArchive::named<CountingItem>(L"x"), VX_INSERT_MAKE_UNIQUE);
        ASSERT_TRUE(item) << i;
        ASSERT_TRUE(names.insert(item->getName()).second) << pathOf(item);
        EXPECT_EQ(item->hasFlag(VX_ITEM_FLAG_RENAMED), i != 0);
    }
    EXPECT_TRUE(names.contains(L"x") && names.contains(L"x(1)") && names.contains(L"x(3)"));
    // The first item keeps plain "x", so 2999 need a number. Passing over the taken 2 and 1500
    // moves the last one from 2999 to 3001.
    EXPECT_TRUE(names.contains(L"x(3001)") && !names.contains(L"x(3002)"));
    // Counting again from the start for each repeat would read names some millions of times.
    EXPECT_LT(CountingItem::nameReads, 100 * kRepeats);

    // A folder of a repeated name is numbered past the files of that name as well.
    const VXArchiveItem* folder = archive->add(L"x/", VX_INSERT_MAKE_UNIQUE);
    ASSERT_TRUE(folder);
    EXPECT_EQ(pathOf(folder), "x(3002)/");
}

TEST(Tree, ResolvesPathsFromAnyFolder)
{
    const auto archive = archiveOf({L"x", L"a/x", L"a/b/c"});
    auto* b = vx_qi<VXArchiveFolder>(archive->findItem(L"a/b/", kAll));
    ASSERT_TRUE(b);
    EXPECT_EQ(pathOf(b->findItem(L"../x", kAll)), "a/x");
    // Steps above the root stay at the root, so surplus ".." parts do no harm.
    EXPECT_EQ(pathOf(b->findItem(L"../../../../x", kAll)), "x");
    EXPECT_EQ(pathOf(b->findItem(L"/x", kAll)), "x");
    // A relative name is not searched for in the parents, although both a and the root hold an
    // "x".
    EXPECT_FALSE(b->findItem(L"x", kAll));
    EXPECT_FALSE(b->findItem(L"c", VX_ITEM_FLAG_FOLDER));
    EXPECT_FALSE(archive->findItem(L"A/x", kAll));

    const VXArchiveItem* c = b->findItem(L"c", kAll);
    EXPECT_EQ(c->getArchive(), archive);
    // The old text shows that the path is written even though the call returns a false value.
    // Relative to a, the item a/b/c is "b/c".
    VXString path = L"stale";
    EXPECT_FALSE(c->getFullName(path, vx_qi<VXArchiveFolder>(archive->findItem(L"a", kAll)), true));
    EXPECT_EQ(path, L"b/c");

    const auto caseless = vxMake<TestArchive>(0);
    caseless->add(L"Dir/File");
    EXPECT_EQ(pathOf(caseless->findItem(L"dIR/fILE", kAll)), "Dir/File");
    // Differs only in case, so this archive refuses it as a duplicate.
    EXPECT_FALSE(caseless->add(L"DIR/FILE"));
}

TEST(Tree, FollowsLinksToFoldersOnlyInLookups)
{
    const auto archive = archiveOf({L"f/y", L"x"});
    addLink(*archive, L"l", archive->findItem(L"f", kAll));
    addLink(*archive, L"m", archive->findItem(L"x", kAll));
    // The item found reports its own place in the tree, not the path through the link.
    EXPECT_EQ(pathOf(archive->findItem(L"l/y", kAll)), "f/y");
    EXPECT_FALSE(archive->findItem(L"l/y", kAll | VX_FIND_NO_LINKS));
    EXPECT_FALSE(archive->findItem(L"m", VX_ITEM_FLAG_FOLDER));
    // Adding does not follow the link: z is filed under l, not in f.
    EXPECT_EQ(pathOf(archive->add(L"l/z")), "l/z");
}

TEST(Tree, RemovalLeavesNothingPointingIntoTheTree)
{
    auto archive = archiveOf({L"a/b/c", L"real/", L"k/x", L"x"});
    const VXPtr<VXArchiveItem> removed = archive->findItem(L"a/b/c", kAll);
    const VXPtr<VXArchiveItem> replaced = archive->findItem(L"x", kAll);
    const VXPtr<VXArchiveItem> survivor = archive->findItem(L"k/x", kAll);

    // Removal goes by the object and not by its name, so neither the x in the root nor the one in
    // k is lost.
    archive->root->removeItem(survivor); // Only a namesake is at this level.
    vx_qi<ArchiveFolder>(removed->getParentFolder())->removeItem(removed);
    archive->add(L"x", VX_INSERT_REPLACE);
    // a/b and then a are empty and virtual, so they go. The folder real/ has an entry of its own
    // and stays.
    archive->root->removeEmptyFolders();
    EXPECT_EQ(listOf(archive), "k/ k/x real/ x");

    // The three items left the tree in different ways: removed, replaced, and outliving the
    // archive. Each must have lost its parent pointer by now, or it would point to a freed folder.
    archive.release();
    for (const VXArchiveItem* item : {removed.get(), replaced.get(), survivor.get()})
        EXPECT_FALSE(item->getParentFolder());
}

TEST(Tree, CanBeHandedToAnotherArchive)
{
    auto writer = archiveOf({L"x", L"a/b/c"});
    const auto reader = archiveOf({});
    reader->root = writer->root;
    // Has to follow the change of root, because this call ties the tree to its new archive. Only
    // then may the writer go.
    reader->root->assign(reader);
    writer.release();

    VXArchiveItem* c = reader->findItem(L"a/b/c", kAll);
    EXPECT_EQ(c->getArchive(), reader);
    // Climbs from a nested folder to the root, which must lead to the reader as well.
    EXPECT_EQ(c->getParentFolder()->findItem(L"/x", kAll)->getArchive(), reader);
}

TEST(Tree, RefusesPathsThatWouldOverflowTheStack)
{
    const auto archive = archiveOf({});
    for (const VXUINT32 flags : {0u, VX_INSERT_RAW_NAME})
        EXPECT_RAISES(VX_E_ARCHIVE_TOO_DEEP, archive->add(pathOfDepth(ArchiveFolder::kMaxDepth + 1), flags));
    // The refusal comes before any folder is made, so no partial path is left behind.
    EXPECT_EQ(archive->itemCount(kAll, true), 0u);

    const VXArchiveItem* deepest = archive->add(pathOfDepth(ArchiveFolder::kMaxDepth));
    EXPECT_EQ(deepest->getPath().view(), pathOfDepth(ArchiveFolder::kMaxDepth));
    // All levels but the last are folders, and the file makes up the full number.
    EXPECT_EQ(archive->itemCount(kAll, true), ArchiveFolder::kMaxDepth);
    EXPECT_EQ(listOf(archive, VX_ITEM_FLAG_NON_FOLDER), pathOf(deepest));
    EXPECT_EQ(listOf(archive, VX_ITEM_FLAG_NON_FOLDER, VX_ITEM_SORT_NAME | VX_ITEM_SORT_FULL_PATH), pathOf(deepest));

    // Neither starting low nor going through a link gets around the limit.
    VXArchiveFolder* bottom = deepest->getParentFolder();
    // The bottom folder is at level kMaxDepth - 1, which puts e at the limit and f one beyond it.
    EXPECT_RAISES(VX_E_ARCHIVE_TOO_DEEP, vx_qi<ArchiveFolder>(bottom)->addItem(TestArchive::named(L"e/f"), 0));
    addLink(*archive, L"link", vx_qi<VXArchiveItem>(bottom));
    VXString name;
    // The path has only three parts, so the depth has to be counted from the link's target.
    EXPECT_RAISES(VX_E_ARCHIVE_TOO_DEEP, archive->root->parsePath(name, L"link/e/f", true));
}

// A loader hands the same hint to every addition; the tree must come out as if each path had been walked.
TEST(Tree, AFilingHintFilesAsAWalkWould)
{
    // The order matters: it mixes runs within one folder with repeats, changes of case, odd
    // separators, and names used first as a folder and then as a file or the other way round.
    // "D/q" belongs in d only when case is ignored.
    const std::wstring_view paths[] = {
        L"d/a",   L"d/b",   L"d/e/x", L"d/e/y", L"d/b",  L"d/",  L"d/c",    L"top",   L"d/e/",  L"d/e/z", L"d",
        L"D/q",   L"d/r",   L"d//s",  L"d/t",   L"/d/u", L"d/v", L"../d/w", L"d/x",   L"d/./y", L"d/z",   L"",
        L"f/g/h", L"f/g/i", L"f/g",   L"f/g/j", L"x/",   L"x",   L"x/y",    L"d/e/w", L"d/a/",  L"d/a/b",
    };
    for (const VXUINT32 archiveFlags : {VX_ARCHIVE_FLAG_CASE_SENSITIVE, 0u}) {
        const auto walked = vxMake<TestArchive>(archiveFlags);
        const auto hinted = vxMake<TestArchive>(archiveFlags);
        // One hint serves all paths of one archive, and a new archive starts with a new hint.
        ArchiveFolder::FilingHint hint;
        for (const std::wstring_view path : paths) {
            SCOPED_TRACE(vxNarrow(VXString(path)));
            // Makes a new item on each call, because an item has one parent and cannot be in both
            // trees.
            const auto entry = [path] {
                const VXPtr<BaseArchiveItem> item = TestArchive::named(path);
                if (path.ends_with(L'/'))
                    item->setFlags(VX_ITEM_FLAG_FOLDER, VX_ITEM_FLAG_NON_FOLDER);
                return item;
            };
            const VXArchiveItem* byWalk = walked->root->addItem(entry(), VX_INSERT_MAKE_UNIQUE);
            const VXArchiveItem* byHint = hinted->root->addItem(entry(), VX_INSERT_MAKE_UNIQUE, &hint);
            // Stops at the first difference, since later names depend on what is already filed.
            ASSERT_EQ(pathOf(byHint), pathOf(byWalk));
        }
        EXPECT_EQ(listOf(hinted), listOf(walked));
    }
}

TEST(Tree, TakesHalfAMillionEntriesInRandomOrder)
{
    constexpr VXUINT32 kCount = 500'000;
    // Gives all numbers seven digits, so their order as text equals their numeric order and the
    // walks below can simply count up.
    constexpr VXUINT32 kFirstNumber = 1'000'000;
    std::vector<VXUINT32> numbers(kCount);
    std::iota(numbers.begin(), numbers.end(), kFirstNumber);
    // The fixed seed repeats the same order in every run.
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(1));

    for (const bool manyFolders : {false, true}) {
        const auto pathFor = [manyFolders](VXUINT32 number) {
            // Puts ten numbers in a folder, such as 1234567 in "123456/", which makes 50,000
            // folders. Otherwise all of them lie in the root.
            return (manyFolders ? std::to_wstring(number / 10) + L"/" : L"") + std::to_wstring(number);
        };
        const auto archive = archiveOf({});
        CountingItem::nameReads = 0;
        for (const VXUINT32 number : numbers)
            ASSERT_TRUE(archive->root->addItem(TestArchive::named<CountingItem>(pathFor(number)), 0));

        // Both walks must give the same order, as each folder already keeps its items sorted by
        // name.
        for (const VX_ITEM_SORT sort : {VX_ITEM_SORT_NONE, VX_ITEM_SORT_NAME | VX_ITEM_SORT_FULL_PATH}) {
            const VXPtr<VXIterator> walk = archive->itemIterator(VX_ITEM_FLAG_NON_FOLDER, true, sort, 0);
            for (VXUINT32 i = 0; i < kCount; ++i)
                ASSERT_EQ(walk->next()->getName(), std::to_wstring(kFirstNumber + i));
            EXPECT_FALSE(walk->hasNext());
        }
        // Allows 40 reads for each entry, including one per walk by the loop above. Halving
        // 500,000 names takes about 19 steps, while a search from one end would far exceed the
        // limit.
        EXPECT_LT(CountingItem::nameReads, 40 * kCount);
    }
}

TEST(Tree, StaysSortedUnderRandomInsertionAndRemoval)
{
    const auto archive = archiveOf({});
    std::set<std::wstring> expected;
    std::mt19937 random(2);
    const auto toggle = [&](const std::wstring& name) {
        VXArchiveItem* item = archive->findItem(name.c_str(), kAll);
        // erase() takes the name out of the set and also tells whether it was there, which must
        // agree with the tree before anything changes.
        ASSERT_EQ(item != nullptr, expected.erase(name) == 1);
        if (item)
            archive->root->removeItem(item);
        else if (archive->add(name))
            expected.insert(name);
    };
    // With 10,000 possible names, each is toggled about three times, so the run both adds and
    // removes.
    for (int step = 0; step < 30'000; ++step)
        toggle(std::to_wstring(random() % 10'000));
    // Whole blocks go, at the front and further in.
    for (const std::wstring& name : std::set(expected)) {
        if (name[0] != L'4' && name[0] != L'9')
            toggle(name);
    }

    VXUINT32 index = 0;
    for (const std::wstring& name : expected)
        ASSERT_EQ(archive->getItem(index++, kAll)->getName(), name);
    // One past the last item gives null, so the tree holds nothing beyond the expected names.
    EXPECT_FALSE(archive->getItem(index, kAll));
}

TEST(Item, AttributesDecideBetweenFileAndFolder)
{
    const auto item = TestArchive::named(L"x");
    for (const auto& [attributes, kind] : {std::pair{0x41ED0000u, VX_ITEM_FLAG_FOLDER},
                                           {0x81A40000u, VX_ITEM_FLAG_NON_FOLDER},
                                           {0x10u, VX_ITEM_FLAG_FOLDER},
                                           {0x61B00000u, VX_ITEM_FLAG_NON_FOLDER}}) {
        // The same item is used throughout, so each value must also clear the kind set by the one
        // before. 0x41ED0000 makes a folder without the 0x10 bit.
        item->setAttributes(attributes);
        EXPECT_EQ(item->getFlags(), kind | VX_ITEM_FLAG_UNCHANGED) << attributes;
    }
}

TEST(Item, DeliversOnlyTheStatusFieldsAskedForAndKnown)
{
    const auto archive = archiveOf({L"a/b/x"});
    auto* item = vx_qi<VXArchiveItemUpdate>(archive->findItem(L"a/b/x", kAll));
    item->setSize(100);
    item->setCompressSize(150);
    item->setDate(VXDate(1000), VX_DATE_ACCESS);
    // 150 stored for 100 is a growth by half, which is reported as a negative ratio: 100 - 150 =
    // -50.
    EXPECT_EQ(item->getCompressRatio(), -50);

    VXStat stat(nullptr, VX_STAT_SIZE | VX_STAT_MODIFY_DATE | VX_STAT_COMMENT);
    item->getStat(stat, VX_ITEM_STAT_FULL_NAME, nullptr);
    // The name comes unasked. The modification date and comment were asked for but are missing,
    // since only an access date was set.
    EXPECT_EQ(stat.getUsageMask(), VX_STAT_NAME | VX_STAT_SIZE);
    EXPECT_EQ(stat.getName(), L"a/b/x");
    EXPECT_EQ(stat.getSize(), 100u);

    // A value for the next call to overwrite. The size left over from x must also go, because the
    // virtual folder b has none to deliver.
    stat.setAttributes(0x81A40020);
    archive->findItem(L"a/b", kAll)->getStat(stat, 0, nullptr);
    EXPECT_EQ(stat.getUsageMask(), VX_STAT_NAME | VX_STAT_ATTRIBUTES);
    EXPECT_EQ(stat.getName(), L"b");
    EXPECT_EQ(stat.getAttributes(), 0x41ED0010u);
}

TEST(AltStreams, AreWalkedBeforeAFoldersContentsAndFoundByPseudoName)
{
    const auto archive = archiveOf({L"d/x", L"plain/"});
    // The real entry takes over the virtual folder d, and its streams then come between the folder
    // and d/x.
    archive->root->addItem(TestArchive::named<ItemWithStreams>(L"d/"), 0);
    EXPECT_EQ(listOf(archive, kAll | VX_ITEM_FLAG_HAS_ALT_STREAMS), "d/ s@1 d/x plain/");
    EXPECT_EQ(listOf(archive), "d/ d/x plain/");

    constexpr VXUINT32 kWithStreams = kAll | VX_ITEM_FLAG_HAS_ALT_STREAMS;
    // An "@" in a stream name is doubled in the pseudo name, so "s@@1" finds "s@1".
    EXPECT_EQ(pathOf(archive->findItem(L"d@@NTFS@STREAM@s@@1", kWithStreams)), "s@1");
    EXPECT_FALSE(archive->findItem(L"d@@NTFS@STREAM@s@@1", kAll));
    // x is a file in d, but not one of its streams.
    EXPECT_FALSE(archive->findItem(L"d@@NTFS@STREAM@x", kWithStreams));
}

TEST(AltStreams, PseudoNamesAreMadeAndParsed)
{
    // A pseudo name is the parent, "@@", the type, "@" and the stream. Only the stream's "@" signs
    // are doubled, so the parser can rely neither on the first "@@", which may belong to the
    // parent as in "a@@b", nor on the last, which may belong to the stream as in "s@@x".
    const struct {
        VXCSTR parent;
        VX_ALT_STREAM_TYPE kind;
        VXCSTR stream;
        VXCSTR name;
    } cases[] = {
        {L"a/f.txt", VX_ALT_STREAM_NTFS_STREAM, L"s@x", L"a/f.txt@@NTFS@STREAM@s@@x"},
        {L"m", VX_ALT_STREAM_MAC_RESOURCE_FORK, L"rsrc", L"m@@MAC@RESOURCE-FORK@rsrc"},
        {L"a@@b", VX_ALT_STREAM_NTFS_ACL, L"", L"a@@b@@NTFS@ACL@"},
        {L"f@", VX_ALT_STREAM_NTFS_ACL, L"", L"f@@@NTFS@ACL@"},
    };
    VXString name;
    VXString parent;
    VXString stream;
    VX_ALT_STREAM_TYPE kind = VX_ALT_STREAM_NONE;
    for (const auto& test : cases) {
        EXPECT_STREQ(vxAltStreamMakeName(name, test.parent, test.kind, test.stream), test.name);
        ASSERT_TRUE(vxAltStreamParseName(name, parent, kind, stream));
        EXPECT_EQ(parent, test.parent);
        EXPECT_EQ(kind, test.kind);
        EXPECT_STREQ(stream.c_str(), test.stream);
    }
    // The type is recognised whatever its case.
    EXPECT_TRUE(vxAltStreamParseName(L"f@@ntfs@acl@", parent, kind, stream));
    for (const VXCSTR ordinary : {L"", L"a/b@c", L"a@@", L"a@@NTFS@"})
        EXPECT_FALSE(vxAltStreamParseName(ordinary, parent, kind, stream));
    // An NTFS stream needs a name, whereas the ACL cases above do without one.
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, vxAltStreamMakeName(name, L"f", VX_ALT_STREAM_NTFS_STREAM, L""));
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, vxAltStreamMakeName(name, L"f", VX_ALT_STREAM_NONE, L"s"));
}

} // namespace
