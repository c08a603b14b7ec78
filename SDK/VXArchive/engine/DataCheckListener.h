#pragma once

#include <Arcavel/VXProgress.h>

/// Keeps the first check of an item's data (its checksum, or the hash of its decryption) that failed. Added to a
/// context beside the others, it lets a caller act on a result that the reader only reports. Not thread-safe.
class DataCheckListener final : public VXProgressListener {
public:
    /// `VX_S_OK` until a check fails.
    VXUINT32 status() const { return m_status; }

    VXUINT32 onProgressBegin(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT64) override
    {
        return VX_S_OK;
    }

    VXUINT32 onProgress(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS, VXCSTR, VXUINT64, VXUINT64) override
    {
        return VX_S_OK;
    }

    VXUINT32 onProgressEnd(VXArchiveRootFolder*, VXArchiveItem*, VX_PROGRESS kind, VXCSTR, VXUINT32 result) override
    {
        if (m_status == VX_S_OK && (kind == VX_PROGRESS_CHECKSUM || kind == VX_PROGRESS_DECRYPT_HASH))
            m_status = result;
        return VX_S_OK;
    }

private:
    VXUINT32 m_status = VX_S_OK;
};
