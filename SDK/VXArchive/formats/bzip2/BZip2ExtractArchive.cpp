#include "formats/bzip2/BZip2ExtractArchive.h"

#include "formats/bzip2/BZip2ArchiveItem.h"

#include <Arcavel/VXCompressStream.h>

namespace {

/// Leaves the stream where it was. The decompressor checks the rest.
bool hasSignature(VXStream* archive)
{
    const VXUINT64 start = archive->tell();
    char signature[2];
    const VXUINT32 count = vxReadFully(archive, signature, sizeof signature);
    archive->seek(static_cast<VXINT64>(start), VX_SEEK_DIR_BEGIN);
    return std::string_view(signature, count) == "BZ";
}

} // namespace

ExtractArchivePtr vxCreateBZip2Reader(VXSession*, VX_ARCHIVE_TYPE)
{
    return vxMake<BZip2ExtractArchive>();
}

VXStreamPtr vxOpenBZip2Content(VXSession* session, VXStream* file)
{
    return vxCreateCompressStreamEx(session, file, false, VX_COMPRESS_METHOD_BZIP2, 0, 0);
}

VXUINT32 BZip2ExtractArchive::readItem(VXArchiveContext*, VXStream* archive, VXPtr<BaseArchiveItem>& item)
{
    if (!hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL) && !hasSignature(archive))
        return VX_E_ARCHIVE_INVALID_FORMAT;
    const auto file = vxMake<BZip2ArchiveItem>();
    file->describeFromFile(archive);
    file->setStreamPosition(archive->tell(), 0, VX_ITEM_POSITION_DATA);
    item = file;
    return VX_S_OK;
}

VXStreamPtr BZip2ExtractArchive::openData(VXStream* archive)
{
    return vxOpenBZip2Content(m_pSession, archive);
}
