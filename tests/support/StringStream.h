#pragma once

#include <Arcavel/VXStream.h>

#include <string>
#include <vector>

/// A growing stream over a string, which can be made as awkward as a pipe or a full disk.
class StringStream final : public VXStream {
public:
    /// Reads deliver at most `maxRead` bytes each.
    explicit StringStream(std::string content = {}, VXUINT32 maxRead = VXUINT32_MAX)
        : data(std::move(content)), maxRead(maxRead)
    {}

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    void flush() override {}
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXBOOL isOpen() override { return !closed; }
    /// The clone stands at the start.
    VXStreamPtr clone() override { return vxMake<StringStream>(data, maxRead); }
    void close() override { closed = true; }
    /// Moves to the new end, as a file stream does.
    VXBOOL setSize(VXUINT64 size) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;
    VXBOOL reserve(VXUINT32 size, VXUINT32 = 0) override { return position + size <= capacity; }

    std::string data;
    VXUINT32 maxRead;
    std::size_t capacity = SIZE_MAX; ///< Writes are cut short here.
    std::size_t position = 0;
    std::vector<VXUINT32> writeSizes; ///< What each write offered.
    bool closed = false;
};

/// Reads `stream` to its end, asking for `step` bytes at a time.
std::string readToEnd(VXStream* stream, VXUINT32 step = 64 * 1024);
/// One read of up to `size` bytes.
std::string readOnce(VXStream* stream, VXUINT32 size);
/// Writes `data` in pieces of `step` bytes, and returns the sum of the stream's answers.
std::size_t writeInSteps(VXStream* stream, std::string_view data, VXUINT32 step = VXUINT32_MAX);
