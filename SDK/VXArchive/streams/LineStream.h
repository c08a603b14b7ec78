#pragma once

#include "streams/FilteredStream.h"

#include <Arcavel/VXBuffer.h>
#include <Arcavel/VXStreamFactory.h>

/// The line reader that `vxCreateLineStream` describes.
class LineStream final : public VXInterface<LineStream, VX_IID_LINE_STREAM, FilteredStream> {
public:
    /// `flags` are the `VX_LINE_` bits; the stream below is read in blocks of `bufferSize` bytes.
    static VXStreamPtr create(VXStream* stream, VXUINT32 flags, VXUINT32 bufferSize);

    LineStream(VXStream* stream, VXUINT32 flags, VXUINT32 bufferSize);

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    /// Can rewind, and tell where the next line begins. A positive offset is an invalid parameter.
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;

private:
    /// Whether unread input is at hand, after reading more if necessary.
    bool hasInput();
    /// Reads the next line, or as much of it as fits, and returns the part of `buffer` that holds it.
    VXMutableBytes collectLine(VXMutableBytes buffer);
    void skipLineEnd();
    /// Holds `line` back if it is Base64 that no empty line has preceded.
    bool holdBack(VXBytes line);

    VXUINT32 m_flags;
    bool m_awaitingBlank;
    bool m_ended = false;
    VXBuffer m_input;
    VXBytes m_unread;
    VXBuffer m_heldLine;
    VXBytes m_held;
};
