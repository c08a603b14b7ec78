/*
 * Walks small in-memory archives in two ways, with an iterator and with the item set's callback
 * walk, and flattens each result to one string of paths, so a check covers membership and order at
 * once. Folder paths end in a slash there. The two walks treat folders that a type filter rejects
 * differently, and the expected strings depend on it.
 */
#include "TestArchive.h"

#include <Arcavel/VXArchiveItemSet.h>

namespace {

constexpr VXUINT32 kAll = VX_ITEM_FILES_AND_FOLDERS;

// Lets a test choose the values behind the comment, checksum and method sort keys. The comment
// pointer is borrowed, and null means there is none.
class DetailedItem final : public BaseArchiveItem {
public:
    VXCSTR getComment() const override { return comment; }
    VXUINT32 getCheckSum() const override { return checksum; }
    VX_COMPRESS_METHOD getCompressMethodID() const override { return method; }

    VXCSTR comment = nullptr;
    VXUINT32 checksum = 0;
    VX_COMPRESS_METHOD method = VX_COMPRESS_METHOD_STORE;
};

VXArchiveItemUpdate& itemAt(TestArchive& archive, VXCSTR path)
{
    return *vx_qi<VXArchiveItemUpdate>(archive.findItem(path, kAll));
}

TEST(Iterator, FiltersItemsButStillEntersFolders)
{
    const auto archive = archiveOf({L"y", L"x", L"Q/h", L"P/g"});
    itemAt(*archive, L"Q/h").setFlags(VX_ITEM_FLAG_ENCRYPT, 0);
    EXPECT_EQ(listOf(archive), "P/ P/g Q/ Q/h x y");
    EXPECT_EQ(listOf(archive, VX_ITEM_FLAG_FOLDER), "P/ Q/");
    // The filter decides what is returned, not what is entered: Q/ lacks the flag and stays out,
    // yet its child is reached.
    EXPECT_EQ(listOf(archive, VX_ITEM_FLAG_ENCRYPT), "Q/h");
    EXPECT_EQ(listOf(archive, kAll, VX_ITEM_SORT_NONE, VX_ITEM_FLAG_FOLDER | VX_ITEM_FLAG_ENCRYPT), "P/g x y");
    EXPECT_FALSE(archive->itemIterator(0, true, VX_ITEM_SORT_NONE, 0));
}

TEST(Iterator, LooksAheadWithoutLosingItemsAndRestarts)
{
    const auto archive = archiveOf({L"P/g", L"x"});
    for (const VX_ITEM_SORT sort : {VX_ITEM_SORT_NONE, VX_ITEM_SORT_NAME}) {
        const VXPtr<VXIterator> walk = archive->itemIterator(kAll, false, sort, 0);
        EXPECT_TRUE(walk->next() && walk->hasNext());
        walk->reset();
        // Asking twice must not use up an item, or P/ would be missing below.
        EXPECT_TRUE(walk->hasNext() && walk->hasNext());
        EXPECT_EQ(pathOf(walk->next()), "P/");
        EXPECT_EQ(pathOf(walk->next()), "x");
        EXPECT_FALSE(walk->hasNext() || walk->next());
    }
}

TEST(Sorting, OrdersByEachKeyAndThenByName)
{
    // Sizes, dates and offsets beyond 32 bits expose truncation, and checksum 0xFFFFFFFF exposes a
    // signed comparison, which would put x.H first. README and a.c share size 100, so the name has
    // to decide.
    const struct {
        VXCSTR name;
        VXUINT64 size, compressSize, date;
        VX_COMPRESS_METHOD method;
        VXUINT32 checksum;
        VXCSTR comment;
        VXUINT32 segment;
        VXUINT64 offset;
    } items[] = {
        {L"x.H", 1, 1ull << 62, 30, VX_COMPRESS_METHOD_DEFLATE, 0xFFFFFFFF, L"b", 0, 1ull << 40},
        {L"b.c", 1ull << 32, 10, 10, VX_COMPRESS_METHOD_STORE, 2, L"C", 1, 0},
        {L"README", 100, 150, 1ull << 33, VX_COMPRESS_METHOD_PPMD, 1, nullptr, 0, 7},
        {L"a.c", 100, 50, 20, VX_COMPRESS_METHOD_DEFLATE, 3, nullptr, 1, 5},
    };
    const auto archive = archiveOf({});
    for (const auto& values : items) {
        const auto item = TestArchive::named<DetailedItem>(values.name);
        item->setSize(values.size);
        item->setCompressSize(values.compressSize);
        item->setDate(VXDate(values.date), VX_DATE_MODIFY);
        item->setStreamPosition(values.offset, values.segment, VX_ITEM_POSITION_DATA);
        item->method = values.method;
        item->checksum = values.checksum;
        item->comment = values.comment;
        // Appending fixes the stored order as x.H, b.c, README, a.c, which the last two rows below
        // rely on.
        archive->root->insertItem(item, VX_INSERT_APPEND);
    }

    // Ties fall back to the name under the same modifiers, so descending size puts a.c before
    // README. Position compares the segment before the offset: x.H in segment 0 at 2^40 precedes
    // b.c in segment 1 at 0. A key that matches no field keeps the stored order, and descending
    // alone reverses it.
    const std::pair<VX_ITEM_SORT, const char*> cases[] = {
        {VX_ITEM_SORT_NAME, "README a.c b.c x.H"},
        {VX_ITEM_SORT_NAME | VX_ITEM_SORT_IGNORE_CASE, "a.c b.c README x.H"},
        {VX_ITEM_SORT_EXTENSION, "README x.H a.c b.c"},
        {VX_ITEM_SORT_EXTENSION | VX_ITEM_SORT_IGNORE_CASE, "README a.c b.c x.H"},
        {VX_ITEM_SORT_SIZE | VX_ITEM_SORT_DESCENDING, "b.c a.c README x.H"},
        {VX_ITEM_SORT_DATE, "b.c a.c x.H README"},
        {VX_ITEM_SORT_COMPRESS_SIZE, "b.c a.c README x.H"},
        {VX_ITEM_SORT_RATIO, "x.H README a.c b.c"},
        {VX_ITEM_SORT_METHOD, "b.c a.c x.H README"},
        {VX_ITEM_SORT_CHECKSUM, "README b.c a.c x.H"},
        {VX_ITEM_SORT_COMMENT, "README a.c b.c x.H"},
        {VX_ITEM_SORT_COMMENT | VX_ITEM_SORT_IGNORE_CASE, "a.c README x.H b.c"},
        {VX_ITEM_SORT_POSITION, "README x.H b.c a.c"},
        {VX_ITEM_SORT_POSITION + 1, "x.H b.c README a.c"},
        {VX_ITEM_SORT_DESCENDING, "a.c README b.c x.H"},
    };
    for (const auto& [sort, expected] : cases)
        EXPECT_EQ(listOf(archive, kAll, sort), expected) << std::hex << sort;
}

// Character codes decide: '-' is 0x2D, '.' is 0x2E and '/' is 0x2F. Folder a is compared as plain
// a and leads, while its child a/x sorts after a.txt, away from its parent.
TEST(Sorting, PathsAreComparedWholeAndWithoutAFoldersSlash)
{
    const auto archive = archiveOf({L"a/x", L"a-b/y", L"a.txt"});
    EXPECT_EQ(listOf(archive, kAll, VX_ITEM_SORT_NAME | VX_ITEM_SORT_FULL_PATH), "a/ a-b/ a-b/y a.txt a/x");
}

// Holds two members, file x and folder d, from a deeper tree, so that what was added and what
// merely lies inside d can be told apart.
class ItemSet : public testing::Test {
protected:
    ItemSet()
    {
        set->addItem(at(L"x"));
        set->addItem(at(L"d"));
    }

    VXArchiveItem* at(VXCSTR path) const { return archive->findItem(path, kAll); }

    /// The paths visited, where `special` is given `answer`; then the walk's result.
    std::string visited(VXUINT32 type, VXUINT32 depth, std::string special = {}, VXUINT32 answer = VX_S_OK) const
    {
        struct Visits {
            std::string special;
            VXUINT32 answer;
            std::string paths;
        } visits{special, answer};
        const auto visit = [](VXArchiveContext*, VXArchiveItem* item, void* user) {
            auto& state = *static_cast<Visits*>(user);
            state.paths += pathOf(item) + " ";
            return pathOf(item) == state.special ? state.answer : VX_S_OK;
        };
        const VXUINT32 result = set->forEach(nullptr, visit, &visits, type, 0, depth);
        return visits.paths + std::to_string(result);
    }

    const VXPtr<TestArchive> archive = archiveOf({L"x", L"other", L"d/f", L"d/e/g", L"d/k/h"});
    const VXPtr<VXArchiveItemSet> set = vxCreateArchiveItemSet();
};

TEST_F(ItemSet, HoldsWhatLiesWithinTheDepth)
{
    // The level is the distance from the member that holds the item: d is 0, and d/e/g is 2 and
    // needs a depth of at least 2.
    for (const auto& [path, level] : {std::pair{L"x", 0u}, {L"d", 0u}, {L"d/f", 1u}, {L"d/e", 1u}, {L"d/e/g", 2u}}) {
        for (const VXUINT32 depth : {0u, 1u, 2u, VX_DEPTH_UNLIMITED})
            EXPECT_EQ(set->inSet(at(path), depth), depth >= level) << vxNarrow(path) << " " << depth;
    }
    EXPECT_FALSE(set->inSet(at(L"other"), VX_DEPTH_UNLIMITED));
    EXPECT_EQ(listOf(set), "d/ d/e/ d/e/g d/k/ d/k/h d/f x");
    EXPECT_EQ(set->itemCount(VX_ITEM_FLAG_NON_FOLDER, true), 4u);
    EXPECT_EQ(set->findItem(L"x", kAll), at(L"x"));
    // The search does not look inside members, although d/f is in the set through d.
    EXPECT_FALSE(set->findItem(L"d/f", kAll));

    set->clear();
    EXPECT_FALSE(set->inSet(at(L"x"), 0));
    set->addFolder(archive);
    EXPECT_EQ(visited(kAll, 0), "other x d/ 0");
}

TEST_F(ItemSet, WalksAsDeepAsTheCallbackAllows)
{
    EXPECT_EQ(visited(kAll, 1), "x d/ d/f d/e/ d/k/ 0");
    EXPECT_EQ(visited(kAll, VX_DEPTH_UNLIMITED), "x d/ d/f d/e/ d/e/g d/k/ d/k/h 0");
    // A skip leaves out only what is below d/e/ and the walk still ends with 0, while an abort
    // stops at once and its code becomes the result.
    EXPECT_EQ(visited(kAll, VX_DEPTH_UNLIMITED, "d/e/", VX_S_SKIP), "x d/ d/f d/e/ d/k/ d/k/h 0");
    EXPECT_EQ(visited(kAll, VX_DEPTH_UNLIMITED, "d/e/g", VX_E_ABORT), "x d/ d/f d/e/ d/e/g 4");
    // Unlike the iterator, this walk does not enter a folder that the filter rejects.
    EXPECT_EQ(visited(VX_ITEM_FLAG_NON_FOLDER, VX_DEPTH_UNLIMITED), "x 0");
}

TEST_F(ItemSet, SumsWhatTakesPart)
{
    for (const VXCSTR path : {L"x", L"d/f", L"d/e/g", L"d/k/h"}) {
        itemAt(*archive, path).setSize(1ull << 32);
        itemAt(*archive, path).setAttributes(0x81A40020);
    }
    itemAt(*archive, L"d/k/h").setFlags(VX_ITEM_FLAG_DELETED, 0);

    VX_ARCHIVE_ITEM_SET_SUM sum;
    // The returned number matches the deepest level reached, 2 here and 1 for the shallower call
    // below. The member count would be 2 both times.
    EXPECT_EQ(set->getSummary(&sum, kAll, VX_ITEM_FLAG_DELETED, VX_DEPTH_UNLIMITED), 2u);
    EXPECT_EQ(std::tuple(sum.files, sum.folders, sum.size), std::tuple(3u, 3u, 3ull << 32));
    // Folders take part in both masks. With 0x41ED0010 for a folder and 0x81A40020 for a file, OR
    // gives 0xC1ED0030 and AND gives 0x01A40000.
    EXPECT_EQ(sum.attributesAny, 0xC1ED0030u);
    EXPECT_EQ(sum.attributesAll, 0x01A40000u);
    // The struct is reused, so the counts must start from zero again.
    EXPECT_EQ(set->getSummary(&sum, kAll, 0, 1), 1u);
    EXPECT_EQ(std::pair(sum.files, sum.folders), std::pair(2u, 3u));
}

} // namespace
