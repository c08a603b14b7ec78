#pragma once

#include "formats/readonly/VolumeStream.h"

/// The volumes name.lzh, name.l01, name.l02 and so on, which are plain pieces of one archive.
class LhaMultiStream final : public VolumeStream {
public:
    LhaMultiStream(VXArchiveContext* context, VXCSTR fileName) : VolumeStream(context, fileName) {}

    /// Only a single volume can be read twice at once.
    VXStreamPtr clone() override { return m_segmentCount == 1 ? cloneAs<LhaMultiStream>() : nullptr; }

private:
    VXString volumeName(VXUINT32 segment) const override
    {
        return stem({L".lha", L".lzh"}) + L".l" + padded(segment, 2);
    }
};
