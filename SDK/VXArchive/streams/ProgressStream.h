#pragma once

#include "streams/ItemStream.h"

#include <Arcavel/VXProgress.h>

class ProgressStream;
using ProgressStreamPtr = VXPtr<ProgressStream>;

/// Reports an item's passage to the progress listeners: its begin, each further 256 KiB, and its end with the final
/// status. Every bound item gets a begin and an end, even without data. A listener that answers `VX_E_ABORT` makes the
/// read, write or close raise that status.
class ProgressStream final : public VXInterface<ProgressStream, VX_IID_PROGRESS_STREAM, ItemStream> {
public:
    static ProgressStreamPtr create(VXArchiveContext* context, VXArchiveRootFolder* archive);

    ProgressStream(VXArchiveContext* context, VXArchiveRootFolder* archive) : VXInterface(context, archive) {}
    ~ProgressStream() override;

    /// Closes the current item and takes up the next, of which `total` bytes are expected. Any pointer may be null.
    void reset(VXStream* stream, VXArchiveItem* item, VX_PROGRESS kind, VXUINT64 total, VXCSTR name);
    void setName(VXCSTR name) { m_name = name; }

private:
    void beginItem() override;
    void watch(VXBytes bytes, VXUINT32 transferred) override;
    void endItem(VXUINT32 status, bool begun) override;
    VXUINT32 notifyBegin();

    VX_PROGRESS m_kind = VX_PROGRESS_COMPRESS;
    VXString m_name;
    VXUINT64 m_total = 0;
    VXUINT64 m_position = 0;
    VXUINT64 m_lastReported = 0;
};
