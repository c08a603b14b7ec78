#pragma once

#include "BREVIKC/console/progress/ZipProgress.h"

/// The reporter of a save in which several threads compress at once. So that lines do not mix, an item is shown while
/// the one output thread writes it, and not while it is compressed.
class ZipProgressMT final : public ZipProgress {
public:
    using ZipProgress::ZipProgress;

private:
    void begin(const Event& event, VXUINT64 total) override;
    void advance(const Event& event, VXUINT64 done, VXUINT64 total) override;
    void end(const Event& event, VXUINT32 result) override;

    /// Whether the event is the output thread's writing of an item.
    static bool isItemWrite(const Event& event);
};
