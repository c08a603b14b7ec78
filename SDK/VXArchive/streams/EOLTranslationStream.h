#pragma once

#include "streams/FilteredStream.h"

#include <Arcavel/VXBuffer.h>
#include <Arcavel/VXTextTypes.h>

/// Converts the line ends (CR, LF or CR LF) of the data that passes, in one direction.
class EOLTranslationStream final
    : public VXInterface<EOLTranslationStream, VX_IID_EOL_TRANSLATION_STREAM, FilteredStream> {
public:
    /// With a `detectLen` above 0, up to that many bytes of the first chunk are examined, and binary data passes
    /// unchanged. When writing, a hash stream directly below is told what was found.
    static VXStreamPtr create(VXStream* stream, VX_EOL eol, VXUINT32 detectLen);

    EOLTranslationStream(VXStream* stream, VX_EOL eol, VXUINT32 detectLen);

    /// The convention in force: `VX_EOL_NONE` once the data has proved to be binary.
    VX_EOL getEOL() const { return m_eol; }

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    /// Returns the **translated** length that was written below, which may be more or less than `size`, or 0.
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    /// Can only rewind and tell. The position counts the bytes that have passed the stream below.
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXUINT32 getSegment() override { return 0; }
    VXStreamPtr clone() override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;

private:
    bool isTestDue() const { return m_position == 0 && m_detectLen != 0 && m_eol != VX_EOL_NONE; }
    void detect(VXBytes chunk);
    /// The result lasts until the next call, and as long as `chunk`.
    VXBytes translate(VXBytes chunk);
    bool refill();

    VX_EOL m_eol;
    VXUINT32 m_detectLen;
    bool m_afterCr = false;
    VXUINT64 m_position = 0;
    VXBuffer m_raw;
    VXBuffer m_translated;
    VXBytes m_unread;
};
