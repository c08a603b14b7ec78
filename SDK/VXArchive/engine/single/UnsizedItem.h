#pragma once

#include "model/BaseArchiveItem.h"

/// An item whose format does not store its size, which is therefore known only once it has been set.
class UnsizedItem : public BaseArchiveItem {
public:
    VXUINT32 getUsageMask() const override
    {
        return BaseArchiveItem::getUsageMask() & ~VXUINT32{m_sizeKnown ? VX_STAT_NONE : VX_STAT_SIZE};
    }

    void setSize(VXUINT64 size) override
    {
        m_size = size;
        m_sizeKnown = true;
    }

private:
    bool m_sizeKnown = false;
};
