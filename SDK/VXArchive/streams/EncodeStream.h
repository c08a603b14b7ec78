#pragma once

#include "streams/FilteredStream.h"

#include <Arcavel/VXEncoding.h>

#include <memory>
#include <string>

class TextEncoder;

/// The encoder that `vxCreateEncodeStream` describes. It passes only whole lines down.
///
/// The uuencode family takes `VX_EOL_NONE` as LF, and 8-bit text as CR LF; Base64 is then one endless line.
/// Quoted-printable always ends its lines with CR LF.
class EncodeStream final : public FilteredStream {
public:
    static VXStreamPtr create(VXStream* stream, VX_ENCODE_TYPE encoding, VX_EOL eol, VXUINT32 bufferSize);

    EncodeStream(VXStream* stream, VX_ENCODE_TYPE encoding, VX_EOL eol);
    ~EncodeStream() override;

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    /// Can tell how many bytes were written, and start a new text at the beginning of the stream below.
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    void close() override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;

private:
    void writeText(VXStream& below);

    VX_ENCODE_TYPE m_encoding;
    VX_EOL m_eol;
    std::unique_ptr<TextEncoder> m_encoder;
    std::string m_text;
    VXUINT64 m_written = 0;
};
