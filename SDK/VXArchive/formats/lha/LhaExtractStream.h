#pragma once

#include "codecs/Lzh.h"
#include "compress/PushExtractStream.h"

class LhaArchiveItem;

/// Expands one entry of an LHA archive, by `copyTo` only. Data that are corrupt or end too early raise
/// `VX_E_COMPRESS_BAD_DATA`; the checksum is left to the reader.
class LhaExtractStream final : public PushExtractStream {
public:
    /// `archive` stands at the entry's data. Raises `VX_E_LZH_UNSUPPORTED_METHOD` for a method that has no decoder.
    static CompressStreamPtr create(VXStream* archive, const LhaArchiveItem* item)
    {
        return start<LhaExtractStream>(archive, kNoLevel, 0, item);
    }

    explicit LhaExtractStream(const LhaArchiveItem* item);

private:
    void expand(VXStream* target, VXUINT64 count) override;

    const codecs::LzhMethod* m_lzhMethod; ///< Null for stored data and for -lz5-.
    bool m_isLz5;
    VXUINT64 m_packedSize;
    VXUINT64 m_size;
};
