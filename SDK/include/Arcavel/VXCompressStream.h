#pragma once

#include <Arcavel/VXCompressMethod.h>
#include <Arcavel/VXStream.h>

class VXSession;

/// Applies a compression method to another stream. A compressor is written to and writes the compressed form to the
/// stream below; an extractor is read (or copied) from and reads the compressed form from it.
///
/// `close` finishes a compressor's output and lets go of the stream below without closing it. Releasing a compressor
/// finishes it too, but hides failures. The only seek is back to the start, when the stream below can be rewound.
/// Not thread-safe.
class VXCompressStream : public VXInterface<VXCompressStream, VX_IID_COMPRESS_STREAM, VXStream> {
public:
    /// Starts afresh at the current position of `stream`, for another item. Unfinished output is dropped.
    virtual void reset(VXStream* stream, VXUINT16 level, VXUINT16 options) = 0;
    /// Lets go of the stream below without writing anything more to it, now or on release.
    virtual void closeNoFlush() = 0;

    virtual VXBOOL isCompressing() = 0;
    virtual VX_COMPRESS_METHOD getCompressMethodID() = 0;
    /// Compressed bytes written or read since the last reset.
    virtual VXUINT64 getCompressBytes() = 0;
    /// Uncompressed bytes taken or delivered since the last reset.
    virtual VXUINT64 getNormalBytes() = 0;
    /// The space saved, in percent. Not finite while there are no uncompressed bytes.
    virtual float getCompressRatio() = 0;
};
using VXCompressStreamPtr = VXPtr<VXCompressStream>;

/// Offered by the compressors that cannot be written to because they pull a whole item at once.
class VXCompressStreamCopyFrom : public VXInterface<VXCompressStreamCopyFrom, VX_IID_COMPRESS_STREAM_COPY_FROM> {
public:
    /// Compresses `source`, which is expected to hold `size` bytes, and reports the counts where asked.
    virtual void copyFrom(VXStream* source, VXUINT64 size, VXUINT64* bytesRead, VXUINT64* bytesWritten) = 0;
};

/// BXL implode: literals are coded for text instead of stored as they are.
inline constexpr VXUINT16 VX_COMPRESS_OPTION_CODED_LITERALS = 0x1;
/// Deflate and BXL implode: use the resumable engines; an extractor's `copyTo` then honours its count.
inline constexpr VXUINT16 VX_COMPRESS_OPTION_STREAMING = 0x2;
/// BZIP2: stop extracting at the end of the first of several concatenated streams.
inline constexpr VXUINT16 VX_COMPRESS_OPTION_SINGLE_STREAM = 0x4;

/// The usual size of a method stream's own buffer.
inline constexpr VXUINT32 VX_COMPRESS_BUFFER_SIZE = 32768;

/// Makes the compressor that writes to `stream`, or the extractor that reads from it. `bufferSize` matters to BZIP2
/// only. Raises "invalid parameter" for a null argument and for a method that is not offered in that direction.
VXCompressStreamPtr vxCreateCompressStreamEx(VXSession* session, VXStream* stream, VXBOOL compress,
                                             VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options,
                                             VXUINT32 bufferSize = VX_COMPRESS_BUFFER_SIZE);

/// The same, with the method, level and options of a descriptor.
VXCompressStreamPtr vxCreateCompressStream(VXSession* session, VXStream* stream, VXBOOL compress,
                                           const VXCompressMethod& method,
                                           VXUINT32 bufferSize = VX_COMPRESS_BUFFER_SIZE);

/// What the header of a ZIP entry tells an extractor.
struct VXCompressedEntry {
    VX_COMPRESS_METHOD method;
    VXUINT16 generalFlags; ///< Chooses the variant of Implode.
    VXUINT64 normalSize;   ///< Tells LZMA, CMPSC and WavPack where the data ends.
    /// How many bytes the stream holds, where that is known: it bounds what they can expand to, and so the memory that
    /// LZMA takes for them whatever their sizes claim.
    VXUINT64 storedSize = VX_COPY_ALL;
};

/// Makes the extractor for a ZIP entry's data, also for the methods that cannot be expanded without its header.
/// Returns an empty pointer for a method that is not supported. `options` are `VX_COMPRESS_OPTION_*` bits.
VXCompressStreamPtr vxCreateEntryExtractStream(VXStream* stream, const VXCompressedEntry& entry, VXUINT16 options = 0);
