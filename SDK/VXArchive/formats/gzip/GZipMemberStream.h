#pragma once

#include "compress/CompressStream.h"

/// Expands the members of a gzip file, one after another, from the compressed data of the first. Once a member's data
/// have been handed out, a checksum that differs or is missing raises `VX_E_ARCHIVE_CHECKSUM`. What follows the last
/// member is ignored.
class GZipMemberStream final : public CompressStream {
public:
    static CompressStreamPtr create(VXStream* stream) { return start<GZipMemberStream>(stream, kNoLevel, 0); }
    GZipMemberStream() : CompressStream(VX_COMPRESS_METHOD_DEFLATE, false) {}

    VXUINT32 read(void* buffer, VXUINT32 size) override;

private:
    enum class State {
        inMember,
        ended,
        damaged,
    };

    void algorithmStart() override;
    void algorithmEnd() override;
    State nextMember();

    VXStreamPtr m_window; ///< Lets the inflater give back what it read beyond a member, even from a pipe.
    CompressStreamPtr m_inflater;
    VXUINT32 m_crc = 0;
    State m_state = State::ended;
};
