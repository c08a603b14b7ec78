#pragma once

#include "streams/FilteredStream.h"

#include <Arcavel/VXEncoding.h>

#include <memory>
#include <string>

class TextDecoder;

/// The decoder that `vxCreateDecodeStream` describes.
///
/// Base64 and the armour are read in blocks, so text after the data may be consumed. The other encodings are read by
/// the line: when `stream` is a line reader, it stands at the line after the data once that has ended.
class DecodeStream final : public FilteredStream {
public:
    /// With `endMarkDue`, a uuencoded text must close its data with its mark: a read at the end of one that ends
    /// before raises `VX_E_COMPRESS_PREMATURE_END`.
    static VXStreamPtr create(VXStream* stream, VX_ENCODE_TYPE encoding, VXUINT32 bufferSize, bool endMarkDue = false);

    /// Without a `decoder`, reads go straight to `source`.
    DecodeStream(VXStream* source, std::unique_ptr<TextDecoder> decoder);
    ~DecodeStream() override;

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    /// Can only tell how many bytes were handed out.
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    void close() override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;

private:
    VXUINT32 readDecoded(VXMutableBytes wanted);

    std::unique_ptr<TextDecoder> m_decoder;
    std::string m_decoded;
    VXBytes m_unread;
    bool m_ended = false;
    VXUINT64 m_position = 0;
};
