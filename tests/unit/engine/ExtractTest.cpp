// What extraction does with its targets, in the walk over the tree and in the walk in stored order.

#include "engine/ItemRange.h"
#include "support/ArchiveTesting.h"

#include <Arcavel/VXArchiveItemSet.h>
#include <Arcavel/VXItemFilter.h>
#include <Arcavel/VXStat.h>

namespace {

/// Gives the same answer whenever a target exists.
class Answering final : public VXItemFilterListener {
public:
    Answering(VXUINT32 answer, VXString name) : m_answer(answer), m_name(std::move(name)) {}

    // Lets every item pass, so that only the answer for existing targets influences the result.
    VXUINT32 onFilterItem(VXArchiveRootFolder*, VXCSTR, VXStat&, FILTER_ACTION) override { return VX_S_OK; }
    VXUINT32 onReplaceItem(VXArchiveRootFolder*, VXCSTR, const VXStat&, const VXStat&, FILTER_ACTION,
                           VXString& newName) override
    {
        // The name is handed over with whatever answer is set. An empty one leaves the target as
        // it is, a path together with VX_S_OK sends the data there.
        newName = m_name;
        return m_answer;
    }

private:
    const VXUINT32 m_answer;
    const VXString m_name;
};

class Extracting : public ArchiveFixture, public testing::WithParamInterface<std::string> {
protected:
    // Runs the commands inside a new folder and packs what they leave there. Since mkdir fails on
    // an existing folder, a test can call this only once.
    VXExtractArchiveFilePtr pack(const std::string& commands)
    {
        folder.run("mkdir tree && cd tree && " + commands + " && bsdtar -caf ../" + GetParam() + " *");
        return openFile(GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(, Extracting, testing::Values("a.zip", "a.tar", "a.tgz"));

TEST_P(Extracting, TheModeAndTheDatesDecideWhatIsReplaced)
{
    const auto archive = pack("for f in missing newer older same; do printf A > $f; done && touch -d 2010-01-01 *");
    const std::tuple<VX_PROCESS_MODE, VX_OVERWRITE, std::string> cases[] = {
        {VX_PROCESS_MODE_ALL, VX_OVERWRITE_ALWAYS, "AAAA"},
        {VX_PROCESS_MODE_ALL, VX_OVERWRITE_NEVER, "A---"},
        {VX_PROCESS_MODE_UPDATE, VX_OVERWRITE_PROMPT, "A-A-"},
        {VX_PROCESS_MODE_FRESHEN, VX_OVERWRITE_PROMPT, "-A-"},
    };
    for (const auto& [mode, overwrite, expected] : cases) {
        // The stored files are dated 2010, so these targets are a year newer, a year older and
        // equally old. They are made anew for each case because the one before may have replaced
        // them.
        folder.run("rm -rf out && mkdir out && cd out && printf - | tee newer older same"
                   " && touch -d 2011-01-01 newer && touch -d 2009-01-01 older && touch -d 2010-01-01 same");
        itemOptions->setProcessMode(mode);
        itemOptions->setOverwrite(overwrite);
        extractTo(archive, "out");
        EXPECT_EQ(folder.run("cat out/*"), expected);
    }
}

TEST_P(Extracting, TheListenerDecidesWhenAsked)
{
    const auto archive = pack("printf A > file");
    itemOptions->setOverwrite(VX_OVERWRITE_PROMPT);
    // The expected text again follows the order of names. With an incremented name the old file
    // comes first, "-A"; the target "before" sorts ahead of "file", which gives "A-" and shows
    // that the old file was left alone.
    const std::tuple<VXUINT32, VXString, std::string> cases[] = {{VX_S_OK, L"", "A"},
                                                                 {VX_S_SKIP, L"", "-"},
                                                                 {VX_S_INCREMENT_NAME, L"", "-A"},
                                                                 {VX_S_OK, folder.widePath("out/before"), "A-"}};
    for (const auto& [answer, name, expected] : cases) {
        folder.run("rm -rf out && mkdir out && printf - > out/file");
        context->setFilterListener(vxMake<Answering>(answer, name));
        extractTo(archive, "out");
        EXPECT_EQ(folder.run("cat out/*"), expected);
    }
    // out/file still exists from the last case, so the question comes up again, and this time the
    // answer must end the whole extraction.
    context->setFilterListener(vxMake<Answering>(VX_E_ABORT, L""));
    EXPECT_RAISES(VX_E_ABORT, extractTo(archive, "out"));
}

TEST_P(Extracting, FoldersGetTheirRecordsAfterTheirContents)
{
    // Folder a ends up without write permission and with an old date. Applied too early, the mode
    // would keep an ordinary user from creating b, and the date would be overwritten as soon as
    // something is created inside.
    const auto archive = pack("mkdir -p a/b && echo > a/b/file && touch -d 2010-01-01 a/b/file a/b a && chmod 550 a");
    EXPECT_EQ(extractTo(archive, "out"), 3U);
    // Prints path, mode and modification time. Write permission comes back only after the listing,
    // so that the folder can be deleted later without changing what is compared.
    const std::string list = " && find a -printf '%p %m %T@\\n' && chmod u+w a";
    EXPECT_EQ(folder.run("cd out" + list), folder.run("cd tree" + list));
}

TEST_P(Extracting, ATestTouchesNothing)
{
    // Contains a target that is missing, one that exists with other contents, and a hard link, so
    // each way of touching the disk would be noticed.
    const auto archive = pack("mkdir dir && echo text > dir/missing && echo text > file && ln file twin");
    folder.write("out/file", "mine");
    const std::string before = folder.run("chmod 600 out/file && ls -la --full-time out");
    // All four items count as processed: the folder, the file in it, and the two names at the top.
    EXPECT_EQ(extractTo(archive, "out", VX_EXTRACT_TEST), 4U);
    EXPECT_EQ(folder.run("ls -la --full-time out"), before);
}

TEST_P(Extracting, AFullDeviceIsReportedAndStays)
{
    const auto archive = pack("echo text > file");
    // Writing to /dev/full fails with "no space left", which imitates a full disk without filling
    // one.
    folder.run("mkdir out && ln -s /dev/full out/file");
    itemOptions->setOptionFlags(VX_ITEM_OPTION_SPECIAL_AS_DATA);
    // The status of the whole call is not examined here; the result reported for the single file
    // is what counts.
    statusOf([&] { extractTo(archive, "out"); });
    EXPECT_EQ(listener->results(VX_PROGRESS_EXTRACT_FILE), std::vector{VX_E_FILE_DISK_FULL});
    // The link must survive the failure, so cleaning up after a failed write may not delete this
    // target.
    EXPECT_EQ(folder.run("readlink out/file"), "/dev/full\n");
}

TEST_P(Extracting, APatternPicksItsItems)
{
    const auto archive = pack("mkdir dir && touch a.c b.h dir/c.c");
    // Recursion finds dir/c.c as well, and without the flag for keeping paths it lands directly in
    // out as c.c.
    archive->extractFilePattern(context, L"*.c", folder.widePath("out"), nullptr, itemOptions, nullptr,
                                VX_EXTRACT_RECURSE);
    EXPECT_EQ(folder.run("ls out"), "a.c\nc.c\n");
}

TEST_P(Extracting, AHardLinkChosenAloneBringsItsData)
{
    const auto archive = pack("mkdir dir && echo text > dir/file && ln dir/file dir/twin");
    const VXItemFilterPtr filter = vxCreateItemFilter();
    filter->addIncludePattern(L"dir/twin");
    const VXPtr<VXArchiveItemSet> set = vxCreateArchiveItemSet();
    // The set needs the item object and not a pattern, so the tree is searched for the one with
    // this path.
    for (VXArchiveItem* item : ItemRange::tree(archive)) {
        if (item->getPath() == VXString(L"dir/twin"))
            set->addItem(item);
    }
    const VX_OVERWRITE usual = itemOptions->getOverwrite();
    const auto extract = [&](VXArchiveItemSet* chosen, VXItemFilter* by) {
        // Clears the events of the previous run so that the results checked afterwards belong to
        // one extraction only.
        listener->events.clear();
        archive->extractFileSet(context, chosen, folder.widePath("out"), nullptr, itemOptions, by,
                                VX_EXTRACT_KEEP_PATH | VX_EXTRACT_RECURSE, VX_ITEM_FILES_AND_FOLDERS, 0,
                                VX_DEPTH_UNLIMITED);
    };
    // Chosen by a filter in a walk over the whole archive, and as one of a set.
    for (const auto& [chosen, by] : {std::pair<VXArchiveItemSet*, VXItemFilter*>{nullptr, filter}, {set, nullptr}}) {
        folder.run("rm -rf out");
        // The second half of each round switches to never overwriting, so the usual setting has to
        // be restored first.
        itemOptions->setOverwrite(usual);
        extract(chosen, by);
        // Lists the files and then the data: dir/twin must hold "text", and dir/file must not
        // appear, although both names share one file in the source.
        EXPECT_EQ(folder.run("cd out && find . -type f -printf '%p ' && cat dir/twin"), "./dir/twin text\n");
        EXPECT_EQ(listener->results(VX_PROGRESS_RESOLVE_LINK), std::vector<VXUINT32>{});
        // A link whose place is taken is passed over once, whichever entry brings its data.
        itemOptions->setOverwrite(VX_OVERWRITE_NEVER);
        // Runs over the twin that the first extraction just left, so its place is now taken.
        extract(chosen, by);
        std::vector<VXUINT32> results = listener->results(VX_PROGRESS_EXTRACT_FILE);
        // Items ruled out by the filter report a result of their own, which a set does not cause
        // in the same way. Without them both ways of choosing must give a single "exists".
        std::erase(results, VX_S_SKIP_FILTERED);
        EXPECT_EQ(results, std::vector{VX_S_SKIP_EXISTS});
    }
}

TEST_P(Extracting, AHardLinkIsChosenByTheSizeOfItsData)
{
    const auto archive = pack("mkdir dir && echo text > dir/file && ln dir/file dir/twin && ln dir/file dir/third");
    const VXItemFilterPtr filter = vxCreateItemFilter();
    filter->addIncludePattern(L"dir/t*");
    // "text" and its newline make 5 bytes, above the limit of 3. A hard link in a tar archive is
    // recorded with size 0, so judging it by its own record would wrongly drop it.
    filter->setMinSize(3);
    archive->extractFileSet(context, nullptr, folder.widePath("out"), nullptr, itemOptions, filter,
                            VX_EXTRACT_KEEP_PATH | VX_EXTRACT_RECURSE, VX_ITEM_FILES_AND_FOLDERS, 0,
                            VX_DEPTH_UNLIMITED);
    // Matches files of exactly 5 bytes, so a link extracted without data would be missing from the
    // list.
    EXPECT_EQ(folder.run("cd out && find . -type f -size 5c | sort"), "./dir/third\n./dir/twin\n");
}

} // namespace

using ExtractingInOrder = ArchiveFixture;

TEST_F(ExtractingInOrder, ALaterEntryReplacesWhatTheExtractionMadeWithoutAskingAndKeepsItsOtherName)
{
    // The archive holds f with "old", twin as a link to it, and then a second f with "new". The
    // order "f twin" matters, as tar stores the data with the first name and the link with the
    // next.
    folder.run("mkdir tree && cd tree && echo old > f && ln f twin && tar -cf ../a.tar f twin && echo new > f"
               " && tar -rf ../a.tar f");
    itemOptions->setOverwrite(VX_OVERWRITE_PROMPT);
    // The listener answers each question with an abort, so the extraction succeeds only if it does
    // not ask about files it made itself.
    context->setFilterListener(vxMake<Answering>(VX_E_ABORT, L""));
    extractPiped("a.tar", VX_ARCHIVE_TYPE_TAR, "out");
    // The later f must become a new file. Written into the existing one, "new" would also show up
    // in twin, and the link counts would be 2 instead of 1.
    EXPECT_EQ(folder.run("cd out && cat f twin && stat -c %h f twin"), "new\nold\n1\n1\n");

    // What was there before is asked about.
    folder.write("before/twin", "mine");
    // Here twin belongs to the user and not to this extraction, so the question is asked, and the
    // abort must leave "mine" untouched.
    EXPECT_RAISES(VX_E_ABORT, extractPiped("a.tar", VX_ARCHIVE_TYPE_TAR, "before"));
    EXPECT_EQ(folder.read("before/twin"), "mine");
}
