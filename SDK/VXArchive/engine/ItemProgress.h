#pragma once

#include "streams/ProgressStream.h"

#include <Arcavel/VXExtractArchive.h>

/// How much of an extracted item decides whether it is text, whose line ends are translated.
inline constexpr VXUINT32 VX_EXTRACT_TEXT_TEST_SIZE = 0x2000;

/// Reports the bytes of one item as they are copied from `source` to `target`. A source that counts its own bytes
/// only learns the name to show; otherwise a counting stream goes in front of the target.
class ItemProgress {
public:
    ItemProgress(VXArchiveContext* context, VXArchiveRootFolder* archive, VXArchiveItem* item, VXStream* source,
                 VXStream* target, VXUINT64 total, VXCSTR name);
    /// Reports only when there is a context and the flags have `VX_EXTRACT_STREAM_PROGRESS`.
    static ItemProgress forFlags(VXArchiveContext* context, VXArchiveItem* item, VXStream* source, VXStream* target,
                                 VXUINT32 flags);

    /// Where the data are to be written.
    VXStream* target() const { return m_target; }
    /// Sends the end notification, to which a listener may answer with an abort.
    void finish();

private:
    explicit ItemProgress(VXStream* target) : m_target(target) {}

    VXStream* m_target;
    VXPtr<ProgressStream> m_progress;
};
