#pragma once

#include "streams/FilteredStream.h"

#include <vector>

/// Reads bytes that were taken from another stream already, then the rest of that stream from where it stands, as one
/// stream that is read from its start to its end. It only tells its position. The inner stream must not be read by
/// anyone else meanwhile.
class PrefixedStream final : public FilteredStream {
public:
    static VXStreamPtr create(std::vector<VXBYTE> taken, VXStream* rest);

    PrefixedStream(std::vector<VXBYTE> taken, VXStream* rest) : FilteredStream(rest), m_taken(std::move(taken)) {}

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void*, VXUINT32) override;
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;

private:
    std::vector<VXBYTE> m_taken;
    std::size_t m_passed = 0; ///< of the bytes taken
    VXUINT64 m_position = 0;
};
