/*
 * Writes a single file as a gzip member: header, deflate data, then a trailer with CRC-32 and
 * size. Data go through a hash stream into the compressor and from there to the archive stream,
 * and closeEncoder moves the results into the item before the trailer is written. Deflate data
 * from a ZIP entry can be taken over as they are, in which case finishCopy supplies the trailer
 * from the entry's own values.
 */
#include "compress/StoredDeflateStream.h"
#include "engine/single/SingleFileWriter.h"
#include "formats/gzip/GZipArchiveItem.h"
#include "formats/gzip/GZipExtractArchive.h"
#include "streams/HashStream.h"

#include <Arcavel/VXCompressStream.h>

namespace {

/// Writes a gzip file of one member.
class GZipCreateArchive final : public SingleFileWriter {
public:
    VX_ARCHIVE_TYPE getArchiveType() const override { return VX_ARCHIVE_TYPE_GZIP; }

private:
    VXPtr<BaseArchiveItem> newItem(const VXStat& stat, VXItemOptions& options) override
    {
        m_member = vxMake<GZipArchiveItem>();
        m_member->setStat(stat, 0);
        m_member->setOptions(&options);
        return m_member;
    }

    void writeHeader(BaseArchiveItem&) override { m_member->writeHeader(m_pStream); }

    VXStreamPtr openEncoder(const VXItemOptions& options) override
    {
        const VXCompressMethod& method = options.getCompressMethod();
        // Deflate has no level for storing, but a block kind: a gzip file asked not to compress holds only those.
        m_compressor = method.getMethodID() == VX_COMPRESS_METHOD_STORE
                           ? StoredDeflateStream::create(m_pStream)
                           : vxCreateCompressStreamEx(m_pSession, m_pStream, true, VX_COMPRESS_METHOD_DEFLATE,
                                                      method.getLevel(), 0);
        // The hash stream lies above the compressor, so the CRC-32 covers the plain data, as the
        // trailer requires.
        m_hash = HashStream::create(m_pSession, m_compressor, VX_HASH_ALG_CRC32);
        return m_hash;
    }

    void closeEncoder(BaseArchiveItem&) override
    {
        // Closing comes first, so that the compressor's last output lies before the trailer and
        // counts in the compressed size, which writeTrailer derives from the stream position.
        m_compressor->close();
        m_member->setCheckSum(m_hash->getCheckSum(VX_HASH_ALG_CRC32));
        // The trailer keeps the low 32 bits of this size: 5 GiB, or 5368709120 bytes, is stored as
        // 1073741824.
        m_member->setSize(m_compressor->getNormalBytes());
        m_member->writeTrailer(m_pStream);
        dropEncoder();
    }

    void dropEncoder() override
    {
        // closeEncoder also ends here, with the compressor already closed; otherwise this gives up
        // an encoder without flushing it.
        if (m_compressor)
            m_compressor->closeNoFlush();
        m_hash.release();
        m_compressor.release();
    }

    VXExtractArchivePtr reopen(VXStream* file, BaseArchiveItem&) override
    {
        return handOverTo(vxMake<GZipExtractArchive>(), file);
    }

    /// The trailer needs the entry's checksum, which AE-2 leaves out.
    bool canCopyZipEntry(const VXArchiveItem& entry) const override
    {
        return entry.getCompressMethodID() == VX_COMPRESS_METHOD_DEFLATE && hasCheckSum(entry) &&
               entry.getEncryptMethod(nullptr, nullptr) != VX_ENCRYPT_METHOD_AE2;
    }

    void finishCopy(BaseArchiveItem&, const VXArchiveItem& source, bool fromZip) override
    {
        m_member->setSize(source.getSize());
        if (hasCheckSum(source))
            m_member->setCheckSum(source.getCheckSum());
        else
            m_member->forgetTrailer();
        // Data from a ZIP entry come without a gzip trailer, so it is added from the size and
        // checksum just set.
        if (fromZip)
            m_member->writeTrailer(m_pStream);
    }

    // The usage mask is asked rather than the value, since 0 is a valid CRC-32, namely that of
    // empty data.
    static bool hasCheckSum(const VXArchiveItem& item) { return (item.getUsageMask() & VX_ITEM_USAGE_CHECKSUM) != 0; }

    VXPtr<GZipArchiveItem> m_member;
    VXCompressStreamPtr m_compressor;
    HashStreamPtr m_hash;
};

} // namespace

CreateArchivePtr vxCreateGZipWriter(VX_ARCHIVE_TYPE, VXUINT32)
{
    return vxMake<GZipCreateArchive>();
}
