/*
 * Edits archives through the delayed-change interface and checks the result on disk, in the
 * archive that stays open, and in the items that wait for a save. The edit tests start from an
 * archive packed by bsdtar, queue changes, save, and compare against a map of expected contents.
 * Later tests build archives from scratch with links, threads or a pipe in play. The last ones
 * need no archive file: they create pending items and link objects directly and look at which
 * options, names and folder paths these share or keep for themselves.
 */
#include "engine/edit/DelayArchiveItem.h"
#include "engine/link/DataLinkFile.h"
#include "support/ArchiveTesting.h"
#include "support/NumberedCertificate.h"
#include "zip/records/ZipArchiveItem.h"

#include <fstream>
#include <iterator>

namespace {

// Runs each test once per archive name. `files` is the expectation, not a record kept by the
// archive: a test that changes the contents must make the same change in `files` before it calls
// expectSaved().
class Editing : public ArchiveFixture, public testing::WithParamInterface<std::string> {
protected:
    Editing()
    {
        for (const auto& [path, data] : files)
            folder.write("old/" + path, data);
        // With -a, bsdtar picks format and compression from the suffix of the name, so this one
        // command makes the zip, the tar and the compressed tar.
        folder.run("cd old && bsdtar -caf ../" + name + " *");
        archive = edit(name);
    }

    VXArchiveItem* find(VXCSTR path) { return archive->findItem(path, VX_ITEM_FILES_AND_FOLDERS); }

    /// The archive file holds `files`, and the open archive goes on as that file.
    void expectSaved()
    {
        // The result is read in three ways: by bsdtar as an independent reader, by a fresh opening
        // of the file, and through the archive that did the saving. A mistake made alike in
        // writing and reading would still show in the first.
        for (const auto& [path, data] : files)
            EXPECT_EQ(folder.run("bsdtar -xOf " + name + " " + path), data);
        EXPECT_EQ(extractAll(openFile(name)), files);
        EXPECT_EQ(extractAll(archive), files);
        // After a save nothing may be left pending, or a second save would see changes that are
        // already in the file.
        EXPECT_FALSE(archive->getDelayFlags(true) & VXDelayArchive::MODIFIED);
    }

    const std::string name = GetParam();
    FileContents files = {{"one", "first"}, {"dir/two", "second"}, {"dir/sub/three", "third"}};
    VXDelayArchivePtr archive;
};

INSTANTIATE_TEST_SUITE_P(, Editing, testing::Values("a.zip", "a.tar", "a.tgz"));

TEST_P(Editing, ChangesShowAtOnceAndReachTheFileWhenSaved)
{
    // Mode 640 differs from the 644 that a new file gets under the common mask 022, so the last
    // check of this test notices when the saved file does not take over the mode of the old one.
    const std::string before = folder.run("chmod 640 " + name + " && cat " + name);
    folder.write("new/dir/two", "replaced");
    folder.write("new/four", "added");
    // One of the two files takes the place of the stored dir/two, the other is new, so this single
    // call covers both replacing and adding.
    add(archive, "new/*");
    archive->modifyItemFlags(context, find(L"one"), VX_ITEM_FLAG_DELETED, 0, false);
    archive->renameItem(context, find(L"dir/sub"), nullptr, L"moved/here");
    // "moved" exists only through the rename just made, and the target lies inside it. Accepting
    // this would make a folder its own descendant, so it is refused, and the earlier changes must
    // survive the refusal.
    EXPECT_RAISES(VX_E_ARCHIVE_INVALID_NAME, archive->renameItem(context, find(L"moved"), nullptr, L"moved/here/in"));
    files = {{"dir/two", "replaced"}, {"four", "added"}, {"moved/here/three", "third"}};

    // Extracting before the save has to mix two origins: "replaced" and "added" come from the
    // files in new/, "third" from the stored entry under its new path.
    extractTo(archive, "preview");
    for (const auto& [path, data] : files)
        EXPECT_EQ(folder.read("preview/" + path), data);
    // Up to here the file must be byte for byte the old one, since changes are only queued.
    EXPECT_EQ(folder.read(name), before);
    save(archive);
    expectSaved();
    EXPECT_EQ(folder.run("stat -c %a " + name), "640\n");
}

TEST_P(Editing, ModifyingADeletedItemBringsItBack)
{
    // `files` stays untouched: the status sets nothing but a comment, yet "one" must be back with
    // its data "first" after the save.
    archive->modifyItemFlags(context, find(L"one"), VX_ITEM_FLAG_DELETED, 0, false);
    VXStat stat(nullptr, VX_STAT_NONE);
    stat.setComment(L"back");
    archive->modifyItem(context, find(L"one"), &stat, nullptr, nullptr, nullptr);
    save(archive);
    expectSaved();
}

TEST_P(Editing, AnotherNameOfTheSourceIsStillTheSource)
{
    // Both names have paths unlike that of the archive but lead to the same file, one by sharing
    // the inode and one by pointing to it. Comparing paths alone would take them for other files.
    folder.run("ln " + name + " hard-" + name + " && ln -s " + name + " soft-" + name);
    for (const std::string& other : {"hard-" + name, "soft-" + name}) {
        EXPECT_RAISES(VX_E_ARCHIVE_CANNOT_MODIFY,
                      archive->saveCopy(context, folder.widePath(other), nullptr, archive->getArchiveType(), nullptr,
                                        nullptr, VX_ITEM_SORT_NONE));
        // What saveCopy() refuses, an ordinary save from a second open archive may do under the
        // same name, and the contents come out whole.
        save(edit(name), other);
        EXPECT_EQ(extractAll(openFile(other)), files);
    }
    // The archive opened first must still read correctly after the saves that went through the
    // other names.
    expectSaved();
}

TEST_P(Editing, AMoveSparesTheArchiveAndWhatWasNotStored)
{
    for (const std::string path : {"one", "fresh", "emptied/stored"})
        folder.write("new/" + path, "new data");
    // The pattern below also matches this hard link, which is the archive itself. It must be
    // neither stored nor deleted as a moved source.
    folder.run("ln " + name + " new/the-archive");
    itemOptions->setSaveActions(VX_SAVE_ACTION_DELETE);
    add(archive, "new/*");
    // Neither can be read as a file any more.
    folder.run("cd new && rm one fresh && ln -s one one && ln -s fresh fresh");
    // By now "one" and "fresh" are symbolic links to themselves, so opening them fails although
    // their names still exist. They were added as plain files, so the change is met only during
    // the save.
    save(archive);

    // Only this entry is new. "one" keeps its old data "first", because its replacement could not
    // be read, and "fresh" does not appear at all.
    files["emptied/stored"] = "new data";
    expectSaved();
    // What was not stored is still there, while emptied/ went along with the only file in it.
    EXPECT_EQ(folder.run("ls new"), "fresh\none\nthe-archive\n");
    EXPECT_EQ(listener->results(VX_PROGRESS_SAVE_ITEM_LINK).size(), 2U);
}

TEST_P(Editing, AMoveThatIsHeldGoesOnlyWhenAskedAndOnlyOnce)
{
    folder.write("new/one", "new data");
    folder.write("new/four", "added");
    itemOptions->setSaveActions(VX_SAVE_ACTION_DELETE);
    archiveOptions->setFlags(archiveOptions->getFlags() | VX_ARCHIVE_OPTION_HOLD_MOVED_SOURCES);
    add(archive, "new/*");
    save(archive);
    files = {{"one", "new data"}, {"dir/two", "second"}, {"dir/sub/three", "third"}, {"four", "added"}};
    expectSaved();
    // With the hold flag a finished save leaves the sources alone; they go with the call that
    // follows.
    EXPECT_EQ(folder.run("ls new"), "four\none\n");
    archive->removeMovedSources();
    EXPECT_EQ(folder.run("ls new"), "");
    // The list of held sources is used up by the first call, so repeating it has to be harmless.
    archive->removeMovedSources();

    // Neither an archive that is closed first nor one saved again removes what it held.
    folder.write("new/five", "5");
    // This archive holds new/five after its save and is then let go without being asked to remove
    // it, which must leave the file in place.
    VXDelayArchivePtr closed = edit(name);
    add(closed, "new/*");
    save(closed);
    closed.release();
    add(archive, "new/*");
    save(archive);
    // The save before this one held new/five. Saving again without the flag drops that hold, so
    // the removal below finds nothing to do and five stays.
    archiveOptions->setFlags(archiveOptions->getFlags() & ~VX_ARCHIVE_OPTION_HOLD_MOVED_SOURCES);
    save(archive);
    archive->removeMovedSources();
    EXPECT_EQ(folder.run("ls new"), "five\n");
}

TEST_P(Editing, AnAbortOrAnEntryThatCannotBeCarriedOverFailsTheSave)
{
    const std::string before = folder.read(name);
    folder.write("new/file", "data");
    itemOptions->setSaveActions(VX_SAVE_ACTION_DELETE);
    add(archive, "new/*");
    // The listener breaks off the save when this step is reported. The archive and the source to
    // be moved must both survive that.
    listener->abortAt = VX_PROGRESS_SAVE_ITEM;
    EXPECT_RAISES(VX_E_ABORT, save(archive));
    EXPECT_EQ(folder.read(name), before);

    // Random bytes hardly compress, so the packed archive stays far above 200,000 bytes in each
    // format and the cut below runs through stored data.
    folder.write("old/large", randomBytes(500'000));
    folder.run("cd old && bsdtar -caf ../" + name + " *");
    newContext();
    // The archive has to be opened while it is still whole, so that its entries are known and the
    // loss is met only when they are copied into the new file.
    archive = edit(name);
    add(archive, "new/*");
    folder.run("truncate -s 200000 " + name);
    EXPECT_NE(statusOf([&] { save(archive); }), VX_S_OK);
    // The size after the cut is unchanged, so the failed save did not put its partial result in
    // place of the archive.
    EXPECT_EQ(folder.read(name).size(), 200'000U);
    EXPECT_TRUE(folder.exists("new/file"));
}

TEST_P(Editing, TheOldContentIsWipedOnRequest)
{
    // Read through a descriptor held since before: a second name would keep the old archive from being wiped.
    const std::string before = folder.read(name);
    // The save puts a new file under the name, but this stream still refers to the old one and can
    // read what became of its bytes.
    std::ifstream witness(folder.path(name), std::ios::binary);
    archiveOptions->setFileWipe(VX_FILE_WIPE_NSA);
    save(archive);
    expectSaved();
    const std::string after((std::istreambuf_iterator<char>(witness)), std::istreambuf_iterator<char>());
    // Only the length of the old archive is compared, which leaves room for the wiped file to have
    // grown.
    EXPECT_EQ(after.substr(0, before.size()), std::string(before.size(), '\xF6'));
}

using Adding = ArchiveFixture;

TEST_F(Adding, ManyThreadsStoreEveryFileAndLink)
{
    // Sizes run from 0 bytes for i = 0 to 198,005 for i = 199, spread over folders 0 to 6, so
    // small and large entries are in work at the same time. The second argument of randomText()
    // varies with the file.
    for (unsigned i = 0; i < 200; ++i)
        folder.write("tree/" + std::to_string(i % 7) + "/" + std::to_string(i), randomText(i * i * 5, i));
    // The copy with -l makes a second name for each file of folder 3. The archive starts with
    // folders 1 and 2 already in it.
    folder.run("cd tree && cp -al 3 twins && ln -s 0/0 link && bsdtar -caf ../a.zip 1 2");
    // Taken before tree/1 is deleted: its files can then come only from the old archive, while
    // those of tree/2 are in both places and must not be doubled. Sorted checksums leave names out
    // of the comparison but show a missing or repeated file.
    const std::string checksums = folder.run("find tree -type f -exec cksum {} + | cut -d' ' -f1 | sort");
    folder.run("rm -r tree/1");

    const VXDelayArchivePtr archive = edit("a.zip");
    archive->setArchiveFlags(archive->getArchiveFlags() | VX_ARCHIVE_FLAG_MULTITHREADED);
    itemOptions->setOptionFlags(VX_ITEM_OPTION_STORE_FOLDERS | VX_ITEM_OPTION_HARD_LINKS);
    itemOptions->setSaveActions(VX_SAVE_ACTION_DELETE);
    add(archive, "tree/*");
    save(archive);
    EXPECT_EQ(folder.run("ls tree"), "");

    // The same options object also steers the extraction, so the flags meant for adding are
    // cleared first.
    itemOptions->setOptionFlags(0);
    extractTo(openFile("a.zip"), "out");
    EXPECT_EQ(folder.run("find out -type f -exec cksum {} + | cut -d' ' -f1 | sort"), checksums);
    EXPECT_EQ(folder.run("readlink out/link"), "0/0\n");
}

TEST_F(Adding, AHardLinkInZipNeverLosesItsData)
{
    folder.write("tree/first", "data");
    folder.run("ln tree/first tree/second");
    // Prints the data and the link count of "second" after a save and a fresh extraction, so "data
    // 2" means that it shares its file with "first" and "data 1" that it stands alone.
    const auto roundTrip = [&](VXDelayArchive* archive) {
        save(archive, "a.zip");
        itemOptions->setOptionFlags(0);
        folder.run("rm -rf out");
        extractTo(openFile("a.zip"), "out");
        return folder.run("cat out/second && stat -c ' %h' out/second");
    };
    // Remembers the default so that the second round can restore it after the first has set 0.
    const VXUINT16 extraData = archiveOptions->getExtraData();
    for (const bool withRecords : {false, true}) {
        archiveOptions->setExtraData(withRecords ? extraData : 0);
        // Has to be set in each round, because roundTrip() clears the flags before it extracts.
        itemOptions->setOptionFlags(VX_ITEM_OPTION_HARD_LINKS);
        const VXDelayArchivePtr archive = newArchive(VX_ARCHIVE_TYPE_ZIP);
        add(archive, "tree/*");
        EXPECT_EQ(roundTrip(archive), withRecords ? "data 2\n" : "data 1\n");
    }

    // Relies on the loop ending with `true`: a.zip now holds "second" as a link. With "first"
    // deleted, the save must give "second" the data itself, hence one link.
    const VXDelayArchivePtr archive = edit("a.zip");
    archive->modifyItemFlags(context, archive->findItem(L"first", VX_ITEM_FLAG_NON_FOLDER), VX_ITEM_FLAG_DELETED, 0,
                             false);
    EXPECT_EQ(roundTrip(archive), "data 1\n");
}

TEST_F(Adding, FollowedLinksDoNotGoRoundInCirclesNorIntoTheOutput)
{
    folder.write("tree/dir/file", "data");
    // The link leads from tree/dir back to tree, so following it blindly would yield dir/up/dir/up
    // and so on without end.
    folder.run("ln -s .. tree/dir/up");
    itemOptions->setOptionFlags(VX_ITEM_OPTION_FOLLOW_SYMLINKS);
    const VXDelayArchivePtr archive = newArchive(VX_ARCHIVE_TYPE_TAR);
    add(archive, "tree/*");
    save(archive, "delayed.tar");
    // This output lies inside the tree being added and exists while the tree is walked, so the
    // writer has to recognise and skip its own file. The other archive is saved outside the tree.
    const auto writer =
        vxCreateArchiveFile(session, context, folder.widePath("tree/dir/a.tar"), VX_ARCHIVE_TYPE_TAR, nullptr, nullptr);
    add(writer, "tree/*");
    writer->save(context);
    // Folder entries end in a slash and are filtered out, which leaves exactly one file: not
    // repeated through the link, and without the archive itself.
    for (const std::string name : {"delayed.tar", "tree/dir/a.tar"})
        EXPECT_EQ(folder.run("tar -tf " + name + " | grep -v /$"), "dir/file\n");
}

TEST_F(Adding, AnAbortedWriterLeavesAPipeInPlace)
{
    folder.run("mkfifo pipe");
    // On Linux, opening a pipe for reading and writing does not wait for a partner, and it gives
    // the writer below a reader, without which its own opening could block.
    const std::unique_ptr<FILE, int (*)(FILE*)> reader(fopen(folder.path("pipe").c_str(), "r+"), fclose);
    for (const std::string name : {"pipe", "file"})
        vxCreateArchiveFile(session, context, folder.widePath(name), VX_ARCHIVE_TYPE_TAR, nullptr, nullptr)
            ->abort(context);
    // Aborting deletes the regular file that the writer made, but the pipe was there before and
    // must stay.
    EXPECT_EQ(folder.run("ls"), "pipe\n");
}

TEST(PendingItems, ChangingTheSignersOfOneLeavesTheOthers)
{
    const VXPtr<VXItemOptions> shared = vxCreateItemOptions(VX_ARCHIVE_TYPE_ZIP);
    shared->setOptionFlags(VX_ITEM_OPTION_RESIGN | VX_ITEM_OPTION_KEEP_SIGNATURES);
    shared->setAuthMethod(VX_AUTH_SIGN_ITEM);
    shared->addSignature(vxMake<NumberedCertificate>(1), VX_HASH_ALG_SHA256, nullptr, 0);
    std::vector<VXPtr<DelayArchiveItem>> items;
    for (const VXCSTR name : {L"signs twice", L"signs never", L"signs once"}) {
        items.push_back(vxMake<DelayArchiveItem>(VXStat(name, VX_STAT_NAME)));
        items.back()->setOptions(shared);
    }
    // The first number belongs to the shared options, the rest to the items in order. {1, 2, 0, 1}
    // thus says that neither the addition nor the removal reached the shared object or the third
    // item.
    const auto signerCounts = [&] {
        std::vector<VXUINT32> counts{shared->getSignatureCount()};
        for (const auto& item : items)
            counts.push_back(item->options().getSignatureCount());
        return counts;
    };

    items[0]->options().addSignature(vxMake<NumberedCertificate>(2), VX_HASH_ALG_SHA256, nullptr, 0);
    items[1]->options().removeSignature(0);
    EXPECT_EQ(signerCounts(), (std::vector<VXUINT32>{1, 2, 0, 1}));
    // Given the options again, an item keeps the signers it was given since, and the options stay as they were.
    items[0]->setOptions(shared);
    items[2]->setOptions(shared);
    EXPECT_EQ(signerCounts(), (std::vector<VXUINT32>{1, 2, 0, 1}));
    // The count alone would not tell whose signature it is: the third item must have the
    // certificate made with 1, not the one added to the first item.
    EXPECT_EQ(items[2]->options().getSignature(0, nullptr, nullptr)->getHashMapId(), 1U);
}

TEST(PendingItems, ShareTheirOptionsUntilOneIsChangedOrKeptByAListener)
{
    const VXPtr<VXItemOptions> given = vxCreateItemOptions(VX_ARCHIVE_TYPE_ZIP);
    std::vector<VXPtr<DelayArchiveItem>> items;
    VXPtr<DelayItemOptions> last;
    for (const VXCSTR name : {L"first", L"second", L"third", L"fourth"}) {
        items.push_back(vxMake<DelayArchiveItem>(VXStat(name, VX_STAT_NAME)));
        items.back()->setOptions(given);
        // `last` is handed from item to item, so each can take over the options of one before it
        // instead of keeping an equal copy.
        items.back()->shareOptions(last);
    }
    // Compares addresses, since equal values would not prove that there is only one object.
    const auto sharesWithFirst = [&](size_t index) { return &items[index]->options() == &items[0]->options(); };
    EXPECT_TRUE(sharesWithFirst(1) && sharesWithFirst(2) && sharesWithFirst(3));

    items[1]->setCompressMethodID(VX_COMPRESS_METHOD_STORE);
    EXPECT_FALSE(sharesWithFirst(1));
    EXPECT_EQ(items[0]->getCompressMethodID(), VX_COMPRESS_METHOD_DEFLATE);
    EXPECT_EQ(items[1]->getCompressMethodID(), VX_COMPRESS_METHOD_STORE);

    // A listener that only looks leaves options that are shared again; one that changes them or keeps them does not.
    EXPECT_EQ(vx_qi<VXItemOptions>(items[0])->getContentType(), VX_CONTENT_UNKNOWN);
    // The interface is released at the end of the statement, but the changed value remains and is
    // reason enough not to share again.
    vx_qi<VXItemOptions>(items[2])->setContentType(VX_CONTENT_TEXT);
    // As long as this pointer lives, its holder may change the options at any time, so item 3
    // needs an object of its own even though its values still equal those of item 0.
    const VXPtr<VXItemOptions> kept = vx_qi<VXItemOptions>(items[3]);
    VXPtr<DelayItemOptions> again;
    for (const auto& item : items)
        item->shareOptions(again);
    EXPECT_TRUE(!sharesWithFirst(1) && !sharesWithFirst(2) && !sharesWithFirst(3));
    EXPECT_EQ(items[0]->getFlags() & VX_ITEM_FLAG_TEXT, 0U);
    EXPECT_NE(items[2]->getFlags() & VX_ITEM_FLAG_TEXT, 0U);
    // The late change through the kept pointer arrives at item 3 and nowhere else, which sharing
    // would have broken.
    kept->setCompressMethod(VX_COMPRESS_METHOD_BZIP2, 0, 0);
    EXPECT_EQ(items[3]->getCompressMethodID(), VX_COMPRESS_METHOD_BZIP2);
    EXPECT_EQ(items[0]->getCompressMethodID(), VX_COMPRESS_METHOD_DEFLATE);

    items.push_back(vxMake<DelayArchiveItem>(VXStat(L"fifth", VX_STAT_NAME)));
    items.back()->setOptions(given);
    EXPECT_EQ(vx_qi<VXItemOptions>(items.back())->getContentType(), VX_CONTENT_UNKNOWN);
    VXPtr<DelayItemOptions> first;
    // Item 0 goes first with an empty pointer, so the fifth item is then offered the options of
    // item 0.
    items[0]->shareOptions(first);
    items.back()->shareOptions(first);
    EXPECT_TRUE(sharesWithFirst(4));
}

TEST(PendingItems, TakeTheNameOfTheEntryWrittenForThemUntilRenamed)
{
    const auto entry = [](VXCSTR name) {
        ZipArchiveItemPtr written = ZipArchiveItem::create();
        written->setName(name);
        return written;
    };
    // Reads the name by the second route, through a filled status, which has to agree with
    // getName() while the name is lent.
    const auto nameInStat = [](const DelayArchiveItem& item) {
        VXStat stat;
        item.getStat(stat, 0, nullptr);
        return std::wstring(stat.getName().view());
    };
    const VXPtr<DelayArchiveItem> item = vxMake<DelayArchiveItem>(VXStat(L"f000001.h", VX_STAT_NAME));

    // Only an entry of a zip archive with the same name lends it; the item goes on with its own otherwise.
    item->shareName(entry(L"other.h"));
    // The name matches here, but the lender is another pending item and not a zip entry, so it
    // must be ignored.
    item->shareName(vxMake<DelayArchiveItem>(VXStat(L"f000001.h", VX_STAT_NAME)));
    // Kept as an address to compare with later, because the text is the same whether the name is
    // the item's own or lent.
    const VXCSTR own = item->getName();
    EXPECT_STREQ(own, L"f000001.h");

    // The entry lives on with the item, whoever else lets go of it.
    item->shareName(entry(L"f000001.h"));
    EXPECT_NE(item->getName(), own);
    EXPECT_STREQ(item->getName(), L"f000001.h");
    EXPECT_EQ(nameInStat(*item), L"f000001.h");
    EXPECT_EQ(item->getFlags() & VX_ITEM_FLAG_NEW, VX_ITEM_FLAG_NEW);

    // Its own name again, also when given the one that it was lent, and by a status with a name.
    item->setName(item->getName());
    // setName() was given a pointer into the lent name. It must copy the text before it lets go of
    // the entry, or it would read freed memory.
    EXPECT_STREQ(item->getName(), L"f000001.h");
    item->shareName(entry(L"f000001.h"));
    item->setName(L"renamed.h");
    EXPECT_STREQ(item->getName(), L"renamed.h");
    EXPECT_EQ(nameInStat(*item), L"renamed.h");
    item->shareName(entry(L"renamed.h"));
    item->setStat(VXStat(L"moved.h", VX_STAT_NAME), 0);
    EXPECT_STREQ(item->getName(), L"moved.h");
    item->shareName(entry(L"moved.h"));
    // This status carries a size but no name, so the name must stay, even while it is lent.
    item->setStat(VXStat(nullptr, VX_STAT_SIZE), 0);
    EXPECT_STREQ(item->getName(), L"moved.h");
}

TEST(LinksToFiles, GiveBackTheirPathsWhetherTheyShareTheirFolderOrNot)
{
    // Covers two files in one folder, the same file name in another, no folder, the root alone, a
    // path that ends in a slash, characters beyond ASCII, and the empty path.
    const VXCSTR paths[] = {L"/tmp/a/one.txt",
                            L"/tmp/a/a file with a long name",
                            L"/tmp/b/one.txt",
                            L"one.txt",
                            L"/",
                            L"dir/",
                            L"/tmp/\xE9t\xE9/f",
                            L""};
    LinkFolders folders;
    for (const VXCSTR path : paths) {
        // Each path is tried with the shared folder table and without one. The cast is needed
        // because the list must have elements of a single type.
        for (LinkFolders* shared : {&folders, static_cast<LinkFolders*>(nullptr)}) {
            const auto link = vxMake<DataLinkFile>(path, 0, shared);
            EXPECT_EQ(link->getFileName().view(), std::wstring_view(path));
        }
    }
    // An empty path comes back as a null string. The loop cannot show this, since a view makes no
    // difference between null and empty.
    EXPECT_EQ(vxMake<DataLinkFile>(L"", 0)->getFileName().str(), nullptr);
}

} // namespace
