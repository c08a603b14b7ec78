#pragma once

#include "formats/readonly/VolumeStream.h"

#include <vector>

/// The files name.001, name.002 and so on as one stream, whose positions count through the whole set.
class SevenZipMultiStream final : public VolumeStream {
public:
    SevenZipMultiStream(VXArchiveContext* context, VXCSTR fileName) : VolumeStream(context, fileName) {}

    /// The set ends before the first volume that is missing; nobody is asked for that.
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 = VX_SEEK_SEGMENT_CURRENT) override;
    VXStreamPtr clone() override { return cloneAs<SevenZipMultiStream>(); }

private:
    VXString volumeName(VXUINT32 segment) const override { return stem({L".001"}) + L"." + padded(segment + 1, 3); }
    void onVolumeOpened(VXUINT32 segment, VXStream* volume) override;

    VXUINT64 startOf(VXUINT32 segment) const { return segment == 0 ? 0 : m_ends[segment - 1]; }
    VXUINT64 positionOf(VX_SEEK_DIR origin);

    /// Where each of the volumes seen so far ends. They are met in their order.
    std::vector<VXUINT64> m_ends;
};
