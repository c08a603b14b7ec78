#pragma once

#include <Arcavel/VXBuffer.h>
#include <Arcavel/VXStream.h>

#include <functional>

/// Scratch storage that stays in memory up to a limit, and moves to a temporary file when a write would pass it.
/// It is filled, rewound and read back; `close` empties it for the next use. The file goes with the stream.
class TempBufferStream final : public VXStream {
public:
    /// Given the empty file at each move to it, returns the stream through which the data go there and come back.
    using Seal = std::function<VXStreamPtr(VXStream* file)>;

    /// Nothing is allocated, and no file made in `folder`, until data arrives. `maxSize` may be 0.
    static VXStreamPtr create(VXCSTR folder, VXUINT32 maxSize, Seal seal = {});

    TempBufferStream(VXCSTR folder, VXUINT32 maxSize, Seal seal)
        : m_folder(folder), m_limit(maxSize), m_seal(std::move(seal))
    {}

    /// Also answers for the file stream, once there is one.
    void* getInterface(VXUINT32 id) override;
    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    void flush() override;
    /// In memory, a target beyond the end stops there when counted from the beginning, and fails otherwise.
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    /// False until something has been written.
    VXBOOL isOpen() override { return !m_memory.isEmpty() || m_file; }
    VXStreamPtr clone() override { return nullptr; }
    void close() override;
    VXBOOL setSize(VXUINT64) override { return false; }
    /// Reports the size, and no flags.
    VXUINT32 getStat(VXStat* stat = nullptr) override;
    VXBOOL reserve(VXUINT32, VXUINT32 = 0) override { return false; }

private:
    void spill();
    VXUINT64 fileSize();

    VXString m_folder;
    VXUINT32 m_limit;
    Seal m_seal;
    VXBuffer m_memory;
    VXUINT32 m_size = 0; ///< Of the data in memory.
    VXUINT32 m_position = 0;
    VXStreamPtr m_file;   ///< Kept, empty, between uses.
    VXStreamPtr m_sealed; ///< Over `m_file`, while the data are there.
    bool m_inFile = false;
};
