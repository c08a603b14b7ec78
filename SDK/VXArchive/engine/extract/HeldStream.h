#pragma once

#include <Arcavel/VXStream.h>

#include <functional>
#include <vector>

/// The data of a small file, held in memory until they are complete, so that they can be written into the file at
/// once, only then. Where they grow past the limit, they go on into the stream that `spill` opens, and what was held
/// goes there first. Only written to; it tells its position, and a seek to where it is. Not thread-safe.
class HeldStream final : public VXStream {
public:
    using Spill = std::function<VXStreamPtr()>;

    HeldStream(VXUINT32 limit, Spill spill) : m_limit(limit), m_spill(std::move(spill)) {}

    /// What is held; empty once the data have spilled.
    const std::vector<char>& data() const { return m_data; }
    /// Null while the data are held.
    VXStream* spilled() const { return m_spilled; }
    /// Moves the data to the stream that `spill` opens now, whatever their size.
    void spillNow();

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    void flush() override;
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXBOOL isOpen() override { return true; }
    VXStreamPtr clone() override { return nullptr; }
    /// The data stay for whoever holds them.
    void close() override {}
    VXBOOL setSize(VXUINT64) override { return false; }
    VXUINT32 getStat(VXStat* stat = nullptr) override;
    VXBOOL reserve(VXUINT32, VXUINT32 = 0) override { return false; }

private:
    VXUINT32 m_limit;
    Spill m_spill;
    std::vector<char> m_data;
    VXStreamPtr m_spilled;
};
