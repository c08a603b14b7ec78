#pragma once

#include <Arcavel/VXFileSystem.h>
#include <Arcavel/VXStream.h>

/// Stream flags.
inline constexpr VXUINT16 VX_FILE_STREAM_DELETE_ON_CLOSE = 0x0001; ///< `close` deletes the file by name
inline constexpr VXUINT16 VX_FILE_STREAM_NO_CLOSE = 0x0004;        ///< the handle or descriptor stays the caller's
inline constexpr VXUINT16 VX_FILE_STREAM_SPECIAL = 0x0020;         ///< a pipe, device or socket: `tell`, but no `seek`
/// Reads that hop to and fro nearby, as in an archive, are served from a few blocks of the file that are kept.
inline constexpr VXUINT16 VX_FILE_STREAM_READ_BLOCKS = 0x0040;

/// Further flags of vxCreateFileStreamFromDescriptor.
inline constexpr VXUINT16 VX_FILE_STREAM_BLOCK = 0x1000;  ///< transfer whole blocks
inline constexpr VXUINT16 VX_FILE_STREAM_SELECT = 0x2000; ///< wait until the descriptor is ready
inline constexpr VXUINT16 VX_FILE_STREAM_SOCKET = 0x4000;
inline constexpr VXUINT16 VX_FILE_STREAM_PIPE = 0x8000;

/// Tells which file lies behind a stream.
class VXExtraStat : public VXInterface<VXExtraStat, VX_IID_EXTRA_STAT> {
public:
    struct Info {
        VXUINT64 device = 0;
        VXUINT64 inode = 0;
        VXUINT64 linkCount = 0;
        VXUINT64 size = 0;      ///< Without what is still buffered.
        VXINT64 modifyTime = 0; ///< Nanoseconds since 1970.

        VXFileIdentity identity() const { return {device, inode}; }
    };

    /// VXStream::getStat that also fills `info`; either record may be null. `stat` is named by the file's resolved
    /// path, which costs a system call for each component.
    virtual VXUINT32 getExtraStat(VXStat* stat, Info* info) = 0;
};

/// A stream over one file of the operating system.
///
/// Failures to read or write raise VXFileException. Once a write has failed, every later `write`, `flush` and `close`
/// raises too. `close` always completes; the last release closes silently, so whoever writes must call `close`.
/// `setSize` and `reserve` cut or extend the file and leave the position at its end. A clone opens the file anew and
/// stands where its source stands.
class VXFileStream : public VXInterface<VXFileStream, VX_IID_FILE_STREAM, VXStream> {
public:
    /// The name as it was given; empty for a stream over a nameless handle.
    virtual const VXString& getFileName() const = 0;
    /// Names the file that the next `open` uses. The stream must be closed.
    virtual void setFileName(VXCSTR name) = 0;
    virtual VXUINT16 getFlags() const = 0;
    /// Closes the stream, then opens the file again with the modes that it was created with. Returns an error code.
    virtual VXUINT32 open(const VXStat* stat = nullptr) = 0;
    /// Flushes, then waits until the data have reached the disk. A failure raises VX_E_FILE_CANNOT_WRITE.
    virtual void sync() = 0;
};

/// Opens or creates a file. When `stat` describes a link or special file, that is created instead and the stream is
/// not open. With `status`, a failure to open is stored there and gives an empty pointer instead of an exception.
VXStreamPtr vxCreateFileStream(VXCSTR fileName, VXUINT32 access, VXUINT32 share, VXUINT32 create,
                               VXUINT32* status = nullptr, const VXStat* stat = nullptr, VXUINT16 flags = 0);

/// A new private file in `folder` or, failing that, in the temporary folder. It is deleted when the stream closes.
VXStreamPtr vxCreateTempFileStream(VXCSTR folder);

/// A stream over an open handle, starting at its position. A handle that has none makes a special stream.
VXStreamPtr vxCreateFileStreamFromHandle(FILE* file, VXUINT16 flags);

/// A stream over a descriptor: block-wise with VX_FILE_STREAM_BLOCK, waiting up to `timeout` seconds with
/// VX_FILE_STREAM_SELECT, else a special file stream in the stdio `mode`.
VXStreamPtr vxCreateFileStreamFromDescriptor(int descriptor, VXUINT16 flags, VXUINT16 blockSize, VXUINT16 timeout,
                                             const char* mode);
