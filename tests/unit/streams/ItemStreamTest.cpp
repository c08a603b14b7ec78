/*
 * Checks the streams that accompany an archive item and report to the listeners of an archive
 * context. The fixture registers a Recorder, which turns each callback into a line of text and can
 * answer a chosen one with an abort. A test drives a stream through reset, reads or writes and
 * close or release, then compares the recorded lines in order.
 */
#include "streams/ExtractArchiveItemStream.h"
#include "streams/ItemIdStream.h"
#include "streams/MemoryStream.h"
#include "streams/ProgressStream.h"
#include "support/StringStream.h"
#include "support/Testing.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXSession.h>
#include <Arcavel/VXStreamFactory.h>

namespace {

using Events = std::vector<std::string>;

class Recorder final : public VXProgressListener2 {
public:
    VXUINT32 onProgressBegin(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT64 total) override
    {
        return note("begin " + std::to_string(total));
    }
    VXUINT32 onProgress(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT64 done, VXUINT64) override
    {
        return note("at " + std::to_string(done));
    }
    VXUINT32 onProgressEnd(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT32 status) override
    {
        return note("end " + std::to_string(status));
    }
    void setObject(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXUINT32, VXObject* object) override
    {
        VXBuffer value;
        vx_qi<VXHash>(object)->getHashValue(value);
        note(toHex(value.bytes()));
    }

    // Taking the events also clears them, so the next scenario starts with an empty list.
    Events takeEvents() { return std::exchange(m_events, {}); }

    std::string abortAt;

private:
    VXUINT32 note(const std::string& event)
    {
        m_events.push_back(event);
        // The event is recorded before the abort is returned, so the list also shows the callback
        // that caused it.
        return event == abortAt ? VX_E_ABORT : VX_S_OK;
    }

    Events m_events;
};

class ItemStreams : public testing::Test {
protected:
    ItemStreams() { context->addProgressListener(recorder); }

    ProgressStreamPtr progressOver(VXStream* stream, VXUINT64 total)
    {
        // The stream may be null. Writes are then counted and accepted without going anywhere.
        ProgressStreamPtr progress = ProgressStream::create(context, nullptr);
        progress->reset(stream, nullptr, VX_PROGRESS_COMPRESS, total, L"name");
        return progress;
    }

    VXPtr<VXSession> session = vxCreateSession();
    VXPtr<VXArchiveContext> context = vxCreateArchiveContext(session);
    VXPtr<Recorder> recorder = vxMake<Recorder>();
};

} // namespace

TEST_F(ItemStreams, ProgressIsThrottledAndEveryItemBeginsAndEnds)
{
    // Events come at least 262,144 bytes apart. The first read stops one byte short and the second
    // reaches the mark. The third reports 1,262,144, and the last yields only the remaining 37,856
    // bytes, too few for another event.
    ProgressStreamPtr progress = progressOver(vxMake<StringStream>(std::string(1'300'000, 'x')), 1);
    for (const VXUINT32 size : {262'143, 1, 1'000'000, 1'000'000})
        readOnce(progress, size);
    progress->reset(nullptr, nullptr, VX_PROGRESS_COMPRESS, 2, nullptr);
    EXPECT_EQ(writeInSteps(progress, std::string(262'144, 'x')), 262'144U);
    // Each reset ends the item before it, and the count starts again from 0. The last item is
    // ended by the destructor.
    progress->reset(nullptr, nullptr, VX_PROGRESS_COMPRESS, 3, nullptr);
    progress.release();
    EXPECT_EQ(recorder->takeEvents(), (Events{"begin 1", "at 262144", "at 1262144", "end 0", "begin 2", "at 262144",
                                              "end 0", "begin 3", "end 0"}));
}

TEST_F(ItemStreams, ProgressEndsOnceWithTheStatusOfAnAbortOrFailure)
{
    const std::pair<const char*, Events> cases[] = {
        {"begin 0", {"begin 0", "end 4"}},
        {"at 300000", {"begin 0", "at 300000", "end 4"}},
        {"end 0", {"begin 0", "at 300000", "end 0"}},
    };
    for (const auto& [abortAt, events] : cases) {
        recorder->abortAt = abortAt;
        const ProgressStreamPtr progress = progressOver(nullptr, 0);
        // An abort at begin surfaces here and not in reset, which runs outside the check. For the
        // first two cases the write raises, for the third only close does. Status 4 is the abort
        // itself.
        EXPECT_RAISES(VX_E_ABORT, writeInSteps(progress, std::string(300'000, 'x')), progress->close());
        // The end was already reported, so closing again must add no event and raise nothing.
        progress->close();
        EXPECT_EQ(recorder->takeEvents(), events);
    }

    const VXStreamPtr readOnly = vxCreateLineStream(vxMake<StringStream>(), 0);
    // The failed write leaves its status, 208, for the end event that the destructor sends.
    EXPECT_RAISES(VX_E_STREAM_CANNOT_WRITE, writeInSteps(progressOver(readOnly, 0), "x"));
    progressOver(nullptr, 7); // The destructor ignores the abort.
    EXPECT_EQ(recorder->takeEvents(), (Events{"begin 0", "end 208", "begin 7", "end 0"}));
}

TEST_F(ItemStreams, OnlyASuccessfulItemWithDataGetsAnIdentifier)
{
    const VXStreamPtr source = vxMake<StringStream>("abc", 1);
    // Without the flag set below, the source itself comes back and no identifier is computed.
    EXPECT_EQ(vxGetItemIdStream(context, source, nullptr, nullptr).get(), source.get());

    vx_qi<VXArchiveContext2>(context)->setFlags(VX_CONTEXT_ITEM_DETAILS);
    EXPECT_EQ(readToEnd(vxGetItemIdStream(context, source, nullptr, nullptr)), "abc");

    const ItemIdStreamPtr stream = ItemIdStream::create(context, nullptr);
    stream->reset(vxCreateLineStream(vxMake<StringStream>("failing"), 0), nullptr);
    readToEnd(stream);
    // This item has data, but the failed write disqualifies it. The one after it succeeds but is
    // empty.
    EXPECT_RAISES(VX_E_STREAM_CANNOT_WRITE, writeInSteps(stream, "x"));
    stream->reset(vxMake<StringStream>(), nullptr);
    readToEnd(stream);
    stream->reset(nullptr, nullptr);
    writeInSteps(stream, "abc", 2);
    stream->reset(nullptr, nullptr);
    stream->close();
    // The value is the SHA-1 of abc. It appears once for the stream that was read and once for the
    // two writes without a target, which shows that the skipped items left nothing in the hash.
    EXPECT_EQ(recorder->takeEvents(), Events(2, "a9993e364706816aba3e25717850c26c9cd0d89d"));
}

TEST_F(ItemStreams, ExtractionStreamAnswersForItsLayers)
{
    const VXStreamPtr data = MemoryStream::createForReading(bytesOf("data"));
    const ProgressStreamPtr progress = progressOver(nullptr, 0);
    const VXStreamPtr stream = ExtractArchiveItemStream::create(data, nullptr, 0, nullptr, nullptr, progress);
    // Both layers are streams too, but a query for VXStream has to give the outermost one. The
    // other two queries reach through to the layer of that type.
    EXPECT_EQ(vx_qi<VXStream>(stream), stream.get());
    EXPECT_EQ(vx_qi<ProgressStream>(stream), progress.get());
    EXPECT_EQ(vx_qi<MemoryStream>(stream), data.get());
    EXPECT_EQ(readToEnd(stream), "data");
}
