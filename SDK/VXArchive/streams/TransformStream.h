#pragma once

#include "streams/FilteredStream.h"

#include <Arcavel/VXBuffer.h>
#include <Arcavel/VXDataTransform.h>

/// Runs a cipher over the bytes that are written, or over those that are read; never both.
///
/// The transform gets whole buffers, and the end of the data in one final call. A writer brings that call about with
/// `flush`, `close` or an empty write. If it wrote nothing, there is no final call and no padding block.
class TransformStream final : public FilteredStream {
public:
    /// `bufferSize` must hold at least one input block.
    static VXStreamPtr create(VXDataTransform* transform, VXStream* stream, VXUINT32 bufferSize);

    TransformStream(VXDataTransform* transform, VXStream* stream, VXUINT32 bufferSize);
    ~TransformStream() override;

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    /// Finishes the data and lets go of the transform. The stream below is not flushed.
    void flush() override;
    /// Can only tell how many bytes were written or handed out.
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    void close() override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;

private:
    void checkOpen(std::source_location where = std::source_location::current()) const;
    VXBytes transform(VXBytes input, bool final);
    void writeCollected(bool final);
    void refill();

    VXPtr<VXDataTransform> m_transform;
    VXUINT32 m_capacity; ///< Bytes in each call of the transform but the last.
    VXBuffer m_input;    ///< The capacity, and one block more for a reader of a block cipher.
    VXBuffer m_output;
    VXUINT32 m_collected = 0; ///< Writing: bytes in the input.
    VXUINT32 m_heldBack = 0;  ///< Reading: bytes in the input.
    VXBytes m_unread;
    bool m_ended = false;
    VXUINT64 m_position = 0;
};
