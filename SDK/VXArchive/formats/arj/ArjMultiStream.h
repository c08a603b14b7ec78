#pragma once

#include "formats/readonly/VolumeStream.h"

/// The volumes name.arj, name.a01, name.a02 and so on. Each has headers of its own, so reads stop at its end.
class ArjMultiStream final : public VolumeStream {
public:
    ArjMultiStream(VXArchiveContext* context, VXCSTR fileName) : VolumeStream(context, fileName)
    {
        m_flags |= FLAG_NO_CROSSING;
    }

    /// Only a single volume can be read twice at once.
    VXStreamPtr clone() override { return m_segmentCount == 1 ? cloneAs<ArjMultiStream>() : nullptr; }

private:
    VXString volumeName(VXUINT32 segment) const override { return stem({L".arj"}) + L".a" + padded(segment, 2); }
};
