#pragma once

#include "formats/readonly/VolumeStream.h"

/// The volumes name.part1.rar, name.part2.rar and so on, or in the old style name.rar, name.r00, name.r01. Each has
/// headers of its own, so reads stop at its end.
class RarMultiStream final : public VolumeStream {
public:
    RarMultiStream(VXArchiveContext* context, VXCSTR fileName);

    void useOldNames(bool old) { m_oldNames = old; }
    /// Where a volume was last looked for.
    VXCSTR lastFileName() const { return m_fileName; }

    VXStreamPtr clone() override { return nullptr; }

private:
    VXString volumeName(VXUINT32 segment) const override;
    VXString nameToAskFor(VXUINT32 segment) const override { return volumeName(segment); }

    bool m_oldNames = false;
};
