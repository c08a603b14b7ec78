#pragma once

#include "engine/CVXEventQueue.h"
#include "zip/write/ZipCreateArchive.h"
#include "zip/write/ZipOutputThread.h"

/// The ZIP writer for several adding threads. Each compresses its item into a buffer of a pool, which bounds the memory
/// in use; one output thread writes the items in the order in which they were finished, and does all the copying from
/// other archives. The directory keeps the order of the tree.
class ZipCreateArchiveMT final : public ZipCreateArchive {
public:
    void initialize(VXSession* session, VXArchiveContext* context, VXStream* stream, VXArchiveOptions* options,
                    VXUINT32 flags) override;

    /// Not offered: an open item would hold up all the others.
    VXArchiveItem* addItemBeginEx(VXArchiveContext*, VXStat&, VXArchiveFolder*, VXStreamPtr&, VXItemOptions*,
                                  VXUINT32) override
    {
        return nullptr;
    }

    VXUINT32 abort(VXArchiveContext* context) override;
    VXExtractArchivePtr save(VXArchiveContext* context) override;
    VXUINT32 waitForOutput() override;
    void raiseOutputFailure() const override;
    std::unique_ptr<ZipEntrySink> createSink(ZipCreateItemData& data) override;

private:
    void writeNow(ZipCreateItemData&) override {}
    void handOver(ZipCreateItemDataPtr data) override { m_outputThread->push(std::move(data)); }
    void writeQueued(ZipCreateItemData& data);
    VXUINT32 abortFor(VXArchiveContext* context, VXUINT32 cause) override;

    CVXEventQueue<VXStreamPtr, false> m_buffers; ///< The last one returned is the likeliest to be in the cache.
    std::optional<ZipOutputThread> m_outputThread;
};
