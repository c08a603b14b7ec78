#pragma once

#include <Arcavel/VXBuffer.h>
#include <Arcavel/VXStream.h>

/// A stream over a descriptor that cannot be positioned and may block: a socket, a pipe or a device.
///
/// Failed system calls raise `VXFileException`. A descriptor that stays unready for the whole time-out raises
/// `VX_E_FILE_TIMEOUT`, and a signal during the wait `VX_E_ABORT`.
class SelectStream : public VXInterface<SelectStream, VX_IID_SELECT_STREAM, VXStream> {
public:
    /// `timeout` is in seconds for each transfer; with 0, and on a pipe, there is no limit. With `enableClose` the
    /// stream owns the descriptor.
    static VXStreamPtr create(int descriptor, VXUINT16 timeout, VXBOOL isSocket, VXBOOL isPipe, VXBOOL enableClose);

    SelectStream(int descriptor, VXUINT16 timeout, VXBOOL isSocket, VXBOOL isPipe, VXBOOL enableClose);
    ~SelectStream() override;

    /// Returns fewer bytes than asked only at the end of the data.
    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void* buffer, VXUINT32 size) override;
    void flush() override {}
    /// Can only tell how many bytes have passed, in both directions together.
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXBOOL isOpen() override { return m_fd != kClosed; }
    VXStreamPtr clone() override { return nullptr; }
    void close() override;
    VXBOOL setSize(VXUINT64 size) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;
    VXBOOL reserve(VXUINT32 size, VXUINT32 extra = 0) override;

protected:
    /// Whether each system call is a record of its own, as on a tape.
    bool keepsRecords() const { return m_keepsRecords; }

private:
    static constexpr int kClosed = -1;

    /// One successful `read` system call; 0 at the end.
    std::size_t readOnce(VXMutableBytes target);
    /// One successful `write` system call.
    std::size_t writeOnce(VXBytes bytes);
    /// `event` is POLLIN or POLLOUT.
    void waitUntilReady(short event) const;

    int m_fd;
    VXUINT16 m_timeout;
    bool m_isSocket;
    bool m_ownsDescriptor;
    bool m_keepsRecords;
    std::size_t m_chunkSize; ///< What can be written without blocking once the descriptor is ready.
    VXBuffer m_staging;      ///< For a pipe, which is never read in less than a chunk.
    VXBytes m_staged;
    VXUINT64 m_position = 0;
};
