/*
 * Compresses a single file into a bzip2 file through the hooks of SingleFileWriter. The item and
 * the compressor stay in members because several hooks work on them: openEncoder puts the
 * compressor over the archive stream, closeEncoder reads the final sizes from it, and reopen
 * passes the finished file to a reader.
 */
#include "engine/single/SingleFileWriter.h"
#include "formats/bzip2/BZip2ArchiveItem.h"
#include "formats/bzip2/BZip2ExtractArchive.h"

#include <Arcavel/VXCompressStream.h>

namespace {

/// Writes a bzip2 file: one compressed stream, with nothing before or after it.
class BZip2CreateArchive final : public SingleFileWriter {
public:
    VX_ARCHIVE_TYPE getArchiveType() const override { return VX_ARCHIVE_TYPE_BZIP2; }

private:
    VXPtr<BaseArchiveItem> newItem(const VXStat& stat, VXItemOptions&) override
    {
        m_file = vxMake<BZip2ArchiveItem>();
        m_file->setStat(stat, 0);
        return m_file;
    }

    void writeHeader(BaseArchiveItem&) override {}

    VXStreamPtr openEncoder(const VXItemOptions& options) override
    {
        m_compressor = vxCreateCompressStreamEx(m_pSession, m_pStream, true, VX_COMPRESS_METHOD_BZIP2,
                                                options.getCompressMethod().getLevel(), 0);
        return m_compressor;
    }

    void closeEncoder(BaseArchiveItem& item) override
    {
        m_compressor->close();
        // Both sizes come from the compressor, so they have to be read before dropEncoder releases
        // it.
        item.setSize(m_compressor->getNormalBytes());
        item.setCompressSize(m_compressor->getCompressBytes());
        dropEncoder();
    }

    void dropEncoder() override
    {
        // The compressor is null when none was opened or it has been dropped already, so a
        // repeated call does no harm.
        if (m_compressor)
            m_compressor->closeNoFlush();
        m_compressor.release();
    }

    VXExtractArchivePtr reopen(VXStream* file, BaseArchiveItem&) override
    {
        m_file->describeFromFile(file);
        return handOverTo(vxMake<BZip2ExtractArchive>(), file);
    }

    bool canCopyZipEntry(const VXArchiveItem& entry) const override
    {
        // The file format keeps no checksum or size beside the stream, so the method alone
        // decides.
        return entry.getCompressMethodID() == VX_COMPRESS_METHOD_BZIP2;
    }

    VXPtr<BZip2ArchiveItem> m_file;
    VXCompressStreamPtr m_compressor;
};

} // namespace

CreateArchivePtr vxCreateBZip2Writer(VX_ARCHIVE_TYPE, VXUINT32)
{
    return vxMake<BZip2CreateArchive>();
}
