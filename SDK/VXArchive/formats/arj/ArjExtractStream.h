#pragma once

#include "compress/PushExtractStream.h"

struct ArjHeader;
class VXArchiveItem;

/// Expands one entry of an ARJ archive, through all its volumes, by `copyTo` only.
class ArjExtractStream final : public PushExtractStream {
public:
    /// `item` must outlive the stream.
    static CompressStreamPtr create(VXStream* archive, VXArchiveItem* item)
    {
        return start<ArjExtractStream>(archive, kNoLevel, 0, item);
    }

    explicit ArjExtractStream(VXArchiveItem* item);

    /// `VX_E_ARCHIVE_CHECKSUM` when the last copy met damage, which it does not raise.
    VXUINT32 getReturnCode() const { return m_returnCode; }

private:
    void expand(VXStream* target, VXUINT64) override;
    bool expandParts(VXStream* target);
    bool expandPart(const ArjHeader& part, VXStream* target);

    VXArchiveItem* m_item;
    VXUINT32 m_returnCode = VX_S_OK;
};
