#pragma once

#include "streams/FilteredStream.h"

#include <Arcavel/VXTextTypes.h>

#include <string_view>

/// Turns the records of a mainframe file, each behind its 4-byte length, into lines as they are written.
/// Line ends go between the records: none follows the last.
class ZipRecordLenStream final : public FilteredStream {
public:
    static VXStreamPtr create(VXStream* target, VX_EOL mode);
    ZipRecordLenStream(VXStream* target, VX_EOL mode);

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    /// Returns the number of bytes that went to the target.
    VXUINT32 write(const void* buffer, VXUINT32 size) override;

private:
    std::string_view m_lineEnd;
    VXUINT32 m_lengthBytes = 0; ///< How much of the current record's length field has been seen.
    VXUINT32 m_recordRest = 0;
};
