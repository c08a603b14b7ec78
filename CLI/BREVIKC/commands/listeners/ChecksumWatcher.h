#pragma once

#include "BREVIKC/commands/listeners/SilentListener.h"

#include <utility>

/// A wrong checksum is no failure of a walk over the items: only the progress listeners hear of it.
class ChecksumWatcher final : public SilentListener {
public:
    /// What failed since the last call; VX_S_OK when nothing did.
    VXUINT32 takeFailure() { return std::exchange(m_failure, VX_S_OK); }

private:
    void onFailure(VX_PROGRESS kind, VXUINT32 result) override
    {
        if (kind == VX_PROGRESS_CHECKSUM)
            m_failure = result;
    }

    VXUINT32 m_failure = VX_S_OK;
};
