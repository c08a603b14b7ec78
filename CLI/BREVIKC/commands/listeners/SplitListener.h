#pragma once

#include <Arcavel/VXListeners.h>

class ZipOptions;

/// Asks the user for the folders and the disks that the segments of a split or spanned archive are on.
class SplitListener final : public VXSplitArchiveListener {
public:
    explicit SplitListener(const ZipOptions& options) : m_options(options) {}

    VXUINT32 onNeedDirectory(VXUINT32 segment, VXBOOL wantDisk, VXCSTR fileName, VXString& folder) override;
    VXUINT32 onDisplayError(VX_SPLIT_ERROR error) override;
    VXUINT32 askOverwrite(VXCSTR label, VXBOOL& all) override;

private:
    const ZipOptions& m_options;
};
