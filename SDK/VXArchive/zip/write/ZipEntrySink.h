#pragma once

#include <Arcavel/VXStream.h>

class ZipOutput;
struct ZipCreateItemData;

/// Takes the compressed data of one entry, encrypts them, and gets them into the archive behind their local header.
/// The subclasses are the ways around a header's having to tell what is known only after the data.
///
/// The calls are `open`, `endData` and `commit`, in that order; a sink may be dropped at any point.
class ZipEntrySink {
public:
    ZipEntrySink(const ZipEntrySink&) = delete;
    ZipEntrySink& operator=(const ZipEntrySink&) = delete;
    virtual ~ZipEntrySink() = default;

    /// Returns the stream for the compressed data.
    VXStream* open();
    /// Gives the entry, which has its size by now, the stored size and the version that `compressedSize` bytes come to.
    void endData(VXUINT64 compressedSize);
    /// Whether the header has room for those sizes. If not, the entry has to be written again with a wide header.
    virtual bool headerFits() const { return true; }
    /// Whether the listeners see the data pass a second time, as VX_PROGRESS_WRITE.
    virtual bool reportsCopying() const { return false; }
    /// Completes the entry, which has its CRC by now, and leaves the output at its end.
    virtual void commit() = 0;

protected:
    explicit ZipEntrySink(ZipCreateItemData& data);

    /// Returns the stream for the data as they are stored or, if they are encrypted late, as they are compressed.
    virtual VXStream* begin() = 0;

    /// The traditional cipher starts from the CRC, and so has to wait for the end of the data.
    bool encryptsLate() const;
    /// Whether the listeners expect VX_PROGRESS_ENCRYPT after the data, even if the cipher has kept up with them.
    bool reportsEncrypting() const;

    ZipCreateItemData& m_data;
    ZipOutput& m_output;
    VXStreamPtr m_cipher; ///< Between `open` and `endData`. Releasing it may write.
};
