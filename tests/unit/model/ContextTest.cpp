/*
 * Tests the archive context: how it calls progress listeners, keeps named objects and passes on
 * security information. The Context fixture registers one Recorder, which appends a letter or a
 * pair of numbers per call to a string, so the text shows the order of the calls. Since take
 * empties that string, a check sees just what came after the previous one.
 */
#include "TestArchive.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXSession.h>

#include <thread>

namespace {

/// Writes down what it hears. It has no lock: the context's must do.
class Recorder final : public VXProgressListener2 {
public:
    explicit Recorder(VXUINT32 answer = VX_S_OK) : m_answer(answer) {}

    VXUINT32 onProgressBegin(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT64) override
    {
        return note("B");
    }
    VXUINT32 onProgress(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT64, VXUINT64) override
    {
        return note("P");
    }
    VXUINT32 onProgressEnd(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT32) override
    {
        return note("E");
    }
    // There is no answer to give here, so the result of note is dropped.
    void setObject(VXArchiveRootFolder* root, VXArchiveItem*, VX_PROGRESS kind, VXUINT32 id, VXObject*) override
    {
        note("(" + std::to_string(kind) + ":" + std::to_string(id) + ")");
        objectRoot = root;
    }

    std::string take() { return std::exchange(m_heard, {}); }

    const VXArchiveRootFolder* objectRoot = nullptr;

private:
    VXUINT32 note(const std::string& event)
    {
        m_heard += event;
        return m_answer;
    }

    const VXUINT32 m_answer;
    std::string m_heard;
};

/// Uses the context as it goes, as a reader that clears up after itself does.
class Leaver final : public VXObject {
public:
    Leaver(VXArchiveContext& context, bool& gone) : m_context(context), m_gone(gone) {}
    // This calls back into the context while the object is being released, so the context must be
    // able to answer at that moment. The flag becomes true if the lookup finds nothing.
    ~Leaver() override { m_gone = !m_context.getObject(L"anything"); }

private:
    VXArchiveContext& m_context;
    bool& m_gone;
};

class Context : public testing::Test {
protected:
    Context() { context->addProgressListener(recorder); }

    const VXPtr<VXArchiveContext> context = vxCreateArchiveContext(vxCreateSession());
    const VXPtr<Recorder> recorder = vxMake<Recorder>();
    const VXPtr<VXObject> object = vxMake<VXObject>();
};

TEST_F(Context, EveryListenerIsCalledAndTheLastObjectionCounts)
{
    context->addProgressListener(vxMake<Recorder>(VX_E_ABORT));
    context->addProgressListener(vxMake<Recorder>(VX_E_CANCEL));
    context->addProgressListener(recorder);
    // A listener gets its begin and end before the next one is called, hence BEBE and not BBEE
    // from the recorder registered twice. Its VX_S_OK in last place does not undo the objection
    // before it.
    EXPECT_EQ(context->notifyProgressResult(nullptr, nullptr, VX_PROGRESS_CHECKSUM, nullptr, 0), VX_E_CANCEL);
    EXPECT_EQ(recorder->take(), "BEBE");

    context->removeProgressListener(recorder);
    // The earlier of the two registrations went; had the later one gone, place 2 would hold the
    // listener that cancels.
    EXPECT_EQ(context->getProgressListener(2), recorder);
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, context->getProgressListener(3));
    context->removeProgressListeners();
    EXPECT_EQ(context->notifyProgressBegin(nullptr, nullptr, VX_PROGRESS_EXTRACT, nullptr, 0), VX_S_OK);
    EXPECT_EQ(recorder->take(), "");
}

TEST_F(Context, ListenersHearOneThreadAtATime)
{
    constexpr size_t kThreads = 4;
    constexpr size_t kReports = 20'000;
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < kThreads; ++i) {
        threads.emplace_back([this] {
            for (size_t done = 0; done < kReports; ++done)
                context->notifyProgress(nullptr, nullptr, VX_PROGRESS_COMPRESS, nullptr, done, kReports);
        });
    }
    // Clearing joins the threads. If calls overlapped, some of the 80,000 letters could be lost.
    threads.clear();
    EXPECT_EQ(recorder->take().size(), kThreads * kReports);
}

TEST_F(Context, ObjectsAreKeptByNameAndArchive)
{
    const auto first = archiveOf({});
    const auto second = archiveOf({});
    context->setObject(L"a", object);
    context->setObject(L"b", object);
    context->setArchiveObject(first, L"a", object);
    context->setArchiveObject(second, L"b", object);
    EXPECT_FALSE(context->getArchiveObject(second, L"a"));

    EXPECT_EQ(context->setObject(L"a", nullptr), object);
    EXPECT_TRUE(!context->getObject(L"a") && context->getObject(L"b"));
    // A null name clears the context's own objects but spares those of archives. With an archive
    // given, as below, it clears that archive's, and with a null archive those of the others too.
    context->setObject(nullptr, nullptr);
    EXPECT_TRUE(!context->getObject(L"b") && context->getArchiveObject(first, L"a"));
    context->setArchiveObject(first, nullptr, object);
    EXPECT_TRUE(!context->getArchiveObject(first, L"a") && context->getArchiveObject(second, L"b"));
    context->setArchiveObject(nullptr, nullptr, nullptr);
    EXPECT_FALSE(context->getArchiveObject(second, L"b"));
}

TEST_F(Context, ALaterArchiveAtTheSameAddressInheritsNothing)
{
    bool gone = false;
    std::optional<TestArchive> archive(std::in_place);
    context->setArchiveObject(&*archive, L"copy", vxMake<Leaver>(*context, gone));
    // The new archive is built in the same storage, so its address cannot tell it from the old
    // one.
    archive.emplace();
    EXPECT_FALSE(context->getArchiveObject(&*archive, L"copy"));
    // By this call at the latest the old archive's object must have been released.
    context->setArchiveObject(&*archive, L"other", object);
    EXPECT_TRUE(gone);
}

TEST_F(Context, SecurityInformationIsSentAtOnceOrAtTheEndOfEachItem)
{
    const auto archive = archiveOf({});
    const auto endOf = [&](VXArchiveRootFolder* root, VX_PROGRESS kind) {
        context->notifyProgressEnd(root, nullptr, kind, nullptr, VX_S_OK);
        return recorder->take();
    };
    vxSetSecurityInformation(context, archive, nullptr, object, object, false, true);
    EXPECT_EQ(recorder->take(), "");

    vx_qi<VXArchiveContext2>(context)->setFlags(VX_CONTEXT_ITEM_DETAILS);
    vxSetSecurityInformation(context, archive, nullptr, object, object, false, true);
    EXPECT_EQ(endOf(archive, VX_PROGRESS_ADD_ITEM), "(52:78)(52:79)E");

    archive->type = VX_ARCHIVE_TYPE_OPENPGP;
    vxSetSecurityInformation(context, archive, nullptr, object, nullptr, false, true);
    // The end of a compression step sends nothing. The end of an added item does, and does so
    // again for later items, because the information is kept.
    EXPECT_EQ(endOf(archive, VX_PROGRESS_COMPRESS), "E");
    EXPECT_EQ(endOf(archive, VX_PROGRESS_ADD_ITEM), "(51:78)E");

    const auto tar = archiveOf({});
    tar->type = VX_ARCHIVE_TYPE_TAR_GNU;
    // An item of the inner tar counts for the archive around it, whose information is sent with
    // that archive as the root.
    tar->outer = archive;
    EXPECT_EQ(endOf(tar, VX_PROGRESS_ADD_ITEM), "(51:78)E");
    EXPECT_EQ(recorder->objectRoot, archive);

    // Null objects withdraw the kept information.
    vxSetSecurityInformation(context, archive, nullptr, nullptr, nullptr, true, true);
    EXPECT_EQ(endOf(archive, VX_PROGRESS_ADD_ITEM), "E");
}

} // namespace
