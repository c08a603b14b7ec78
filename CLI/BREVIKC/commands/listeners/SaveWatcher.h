#pragma once

#include "BREVIKC/commands/listeners/SilentListener.h"

/// Tells whether a save that has succeeded had to leave out an item.
class SaveWatcher final : public SilentListener {
public:
    bool isComplete() const { return m_complete; }

private:
    void onFailure(VX_PROGRESS kind, VXUINT32) override
    {
        if (kind == VX_PROGRESS_SAVE_ITEM || kind == VX_PROGRESS_SAVE_ITEM_LINK)
            m_complete = false;
    }

    bool m_complete = true;
};
