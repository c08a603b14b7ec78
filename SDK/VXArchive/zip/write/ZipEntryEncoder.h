#pragma once

#include "streams/ProgressStream.h"
#include "zip/security/ZipItemSigner.h"

#include <Arcavel/VXCompressStream.h>

struct ZipCreateItemData;

/// One attempt to get an entry's plain data into its sink: in a single pass they are counted for the listeners, have
/// their line ends translated, and are hashed and compressed. An encoder that is dropped writes nothing more.
class ZipEntryEncoder {
public:
    enum class Outcome {
        done,
        grew,           ///< The compressed form is larger than the data, and the entry may still be stored instead.
        headerTooSmall, ///< The sizes need 64 bits, for which the header has no room.
    };

    /// Fills a sink of `data` from `source`, leaving only its `commit` to be done. If the source can be read again,
    /// data that do not compress are stored. There is no sink afterwards when the writer had none to give.
    static void encode(ZipCreateItemData& data, VXStream& source, VXCompressMethod method);

    /// Opens the sink of `data`.
    ZipEntryEncoder(ZipCreateItemData& data, const VXCompressMethod& method);
    ~ZipEntryEncoder();

    /// The stream to write the plain data to. Raises `VX_E_STREAM_CANNOT_WRITE` for a method that has to read them.
    VXStream* openInput();
    /// Ends the data and, if they are accepted, gives the entry its sizes, its CRC and its signatures.
    Outcome finish();
    /// Tells the listeners why the data ended early.
    void fail(VXUINT32 status);

private:
    void feed(VXStream& source);
    void pull(VXCompressStreamCopyFrom& compressor, VXStream& source);
    VXStream* identified(VXStream* stream);
    Outcome settleSizes(VXUINT64 size, VXUINT64 compressedSize);

    ZipCreateItemData& m_data;
    const VXCompressMethod m_method;
    VXCompressStreamPtr m_compressor;
    ZipItemSigner m_signer;
    VXPtr<ItemStream> m_identifier; ///< Only when the listeners want the item's identifier.
    ProgressStreamPtr m_progress;
};
