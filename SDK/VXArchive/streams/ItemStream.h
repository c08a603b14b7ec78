#pragma once

#include "streams/FilteredStream.h"

class VXArchiveContext;
class VXArchiveItem;
class VXArchiveRootFolder;

/// The base of the filters that watch one item's data pass, and tell the operation's listeners about it.
///
/// Such a stream is bound to an item and its data, and can be bound again when that item is finished. An item is
/// finished by `close`, by the next binding, by the stream's destruction, or, with that status, by an exception from a
/// read or write. Without a stream below, writes are watched and dropped.
class ItemStream : public FilteredStream {
public:
    ~ItemStream() override;

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    /// What is watched does not follow a seek.
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    void close() override { finish(VX_S_OK, true); }

    /// Ends the item with `status` and lets go of it and of its stream. With `mayRaise`, a listener's failure or its
    /// wish to abort is raised.
    void finish(VXUINT32 status, VXBOOL mayRaise);

protected:
    /// With a null `context` nothing is reported.
    ItemStream(VXArchiveContext* context, VXArchiveRootFolder* archive);

    /// Closes the current item first.
    void bind(VXStream* stream, VXArchiveItem* item);

    // The three steps of an item. They are taken only when there is a context.

    /// Before the first transfer.
    virtual void beginItem() = 0;
    /// `bytes` were read or offered for writing, and the stream below counted `transferred`.
    virtual void watch(VXBytes bytes, VXUINT32 transferred) = 0;
    virtual void endItem(VXUINT32 status, bool begun) = 0;

    VXPtr<VXArchiveContext> m_context;
    VXPtr<VXArchiveRootFolder> m_archive;
    VXPtr<VXArchiveItem> m_item;

private:
    enum class State {
        Idle,
        Bound,
        Active
    };

    template <class Transfer>
    VXUINT32 watched(Transfer transfer);

    State m_state = State::Idle;
};
