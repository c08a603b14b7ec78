#pragma once

#include "codecs/Lzh.h"

#include <Arcavel/VXStream.h>

#include <functional>

/// The next `length` bytes of an archive, as the data of one entry. Nothing beyond them is read.
///
/// Each operation hands `size` bytes to the sink. It returns false, after handing over what there was, when the data
/// are corrupt or end too early.
class PackedData {
public:
    using Sink = std::function<void(VXBytes)>;

    PackedData(VXStream* archive, VXUINT64 length, Sink sink)
        : m_archive(archive), m_unread(length), m_sink(std::move(sink))
    {}

    bool copy(VXUINT64 size);
    bool expand(const codecs::LzhMethod& method, VXUINT64 size);
    bool expandArjFast(VXUINT64 size);
    bool expandLz5(VXUINT64 size);

private:
    static VXUINT32 read(LPBYTE buffer, VXUINT32 size, void* self);
    static void write(LPCBYTE data, VXUINT32 size, void* self);

    VXStream* m_archive;
    VXUINT64 m_unread;
    Sink m_sink;
};
