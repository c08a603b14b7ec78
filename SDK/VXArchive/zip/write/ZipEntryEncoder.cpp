/*
 * Passes an entry's plain data through a chain of streams into a compressor that writes to the
 * entry's sink, and repeats this until an attempt is accepted. `encode` makes a new sink and a new
 * encoder for each attempt, feeds it, and lets `finish` judge the sizes. After a rejected attempt
 * the source goes back to where it began, and the next one stores the data or has a wide header.
 * `ZipCreateItemData` carries the sink, the encoder and these choices between the steps.
 */
#include "zip/write/ZipEntryEncoder.h"

#include "streams/ItemIdStream.h"
#include "zip/write/ZipCreateArchive.h"
#include "zip/write/ZipEntrySink.h"

void ZipEntryEncoder::encode(ZipCreateItemData& data, VXStream& source, VXCompressMethod method)
{
    const VXUINT32 abilities = source.getStat();
    const VXINT64 origin = abilities & VX_STREAM_SEEK ? source.tell() : 0;
    // A second attempt needs a source that can go back. Where that is ruled out, the first has to
    // be accepted: the wide header has room for any sizes, and `settleSizes` does not answer
    // `grew`.
    data.writeOnce |= !(abilities & VX_STREAM_REWIND) || (data.options->getOptionFlags() & VX_ITEM_OPTION_WRITE_ONCE);
    data.wideHeader = data.writeOnce;

    // Stored data never grow and a wide header always fits, so there are three attempts at most.
    for (;;) {
        data.setEncryptMethod();
        data.item->setCompressMethod(method);
        data.item->setCompressSize(0);
        data.sink = data.writer->createSink(data);
        if (!data.sink)
            return;

        data.encoder = std::make_unique<ZipEntryEncoder>(data, method);
        data.encoder->feed(source);
        const Outcome outcome = data.encoder->finish();
        data.encoder.reset();
        if (outcome == Outcome::done)
            return;

        data.dropAttempt();
        if (outcome == Outcome::grew)
            method = VXCompressMethod(VX_COMPRESS_METHOD_STORE);
        else
            data.wideHeader = true;
        source.seek(origin, VX_SEEK_DIR_BEGIN);
    }
}

ZipEntryEncoder::ZipEntryEncoder(ZipCreateItemData& data, const VXCompressMethod& method)
    : m_data(data), m_method(method),
      m_compressor(data.writer->compressors().take(data.writer->getSession(), data.sink->open(), method))
{}

ZipEntryEncoder::~ZipEntryEncoder()
{
    // Still set only if `finish` has not given the compressor back.
    if (m_compressor)
        m_compressor->closeNoFlush();
}

void ZipEntryEncoder::feed(VXStream& source)
{
    if (auto* puller = vx_qi<VXCompressStreamCopyFrom>(m_compressor))
        pull(*puller, source);
    else
        source.copyTo(openInput());
}

VXStream* ZipEntryEncoder::openInput()
{
    VX_RAISE_IF(vx_qi<VXCompressStreamCopyFrom>(m_compressor), VX_E_STREAM_CANNOT_WRITE);
    ZipCreateArchive& writer = *m_data.writer;
    // Built from the compressor outwards, so that the data pass the progress count, the
    // translation, the identifier and the hash in that order. The hash thus covers the translated
    // bytes.
    const VXStreamPtr hashed = m_signer.setupHash(writer, m_compressor, *m_data.options);
    const VXStreamPtr translated = writer.getTranslateStream(m_data.context, identified(hashed), m_data.options);
    const bool stores = m_method.getMethodID() == VX_COMPRESS_METHOD_STORE;
    m_progress = m_data.watch(translated, stores ? VX_PROGRESS_STORE : VX_PROGRESS_COMPRESS, m_data.item->getSize());
    return m_progress;
}

void ZipEntryEncoder::pull(VXCompressStreamCopyFrom& compressor, VXStream& source)
{
    ZipCreateArchive& writer = *m_data.writer;
    const VXUINT64 size = m_data.item->getSize();
    m_progress = m_data.watch(&source, VX_PROGRESS_COMPRESS, size);
    // Here the compressor reads, so the chain starts at the source. Hashing still comes after the
    // translation.
    const VXStreamPtr translated = writer.getTranslateStream(m_data.context, m_progress, m_data.options);
    const VXStreamPtr hashed = m_signer.setupHash(writer, translated, *m_data.options);
    compressor.copyFrom(identified(hashed), size, nullptr, nullptr);
}

VXStream* ZipEntryEncoder::identified(VXStream* stream)
{
    const VXStreamPtr outer = vxGetItemIdStream(m_data.context, stream, m_data.writer, m_data.item);
    // Getting the same stream back means that no identifier is wanted; any other result has to be
    // an `ItemIdStream` for the cast below.
    if (outer == stream)
        return stream;
    m_identifier = static_cast<ItemIdStream*>(outer.get());
    return m_identifier;
}

ZipEntryEncoder::Outcome ZipEntryEncoder::finish()
{
    m_compressor->close();
    const VXUINT64 size = m_compressor->getNormalBytes();
    const VXUINT64 compressedSize = m_compressor->getCompressBytes();
    m_data.writer->compressors().giveBack(std::move(m_compressor), m_method);
    if (m_identifier)
        m_identifier->close();
    if (m_data.sink->reportsCopying())
        m_progress->close();

    const Outcome outcome = settleSizes(size, compressedSize);
    // A rejected attempt gets no hash, as its data will be read again.
    if (outcome == Outcome::done)
        m_signer.saveHash(m_data.context, *m_data.writer, m_data.writer->signatures(), *m_data.item);
    m_progress->close();
    return outcome;
}

ZipEntryEncoder::Outcome ZipEntryEncoder::settleSizes(VXUINT64 size, VXUINT64 compressedSize)
{
    // Equal sizes are accepted: 100 bytes that come to 100 stay as they are, while 104 give `grew`
    // before the sink's data are ended. With `writeOnce`, the 104 are kept.
    if (compressedSize > size && !m_data.writeOnce)
        return Outcome::grew;
    m_data.item->setSize(size);
    m_data.sink->endData(compressedSize);
    return m_data.sink->headerFits() ? Outcome::done : Outcome::headerTooSmall;
}

void ZipEntryEncoder::fail(VXUINT32 status)
{
    if (m_identifier)
        m_identifier->finish(status, false);
    if (m_progress)
        m_progress->finish(status, false);
}
