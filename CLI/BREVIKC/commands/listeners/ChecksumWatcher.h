#pragma once

#include "BREVIKC/commands/listeners/SilentListener.h"

#include <utility>

/// A wrong checksum is no failure of a walk over the items: only the progress listeners hear of it.
class ChecksumWatcher final : public SilentListener {
public:
    /// Whether there has been one since the last call.
    bool takeFailure() { return std::exchange(m_failed, false); }

private:
    void onFailure(VX_PROGRESS kind) override { m_failed |= kind == VX_PROGRESS_CHECKSUM; }

    bool m_failed = false;
};
