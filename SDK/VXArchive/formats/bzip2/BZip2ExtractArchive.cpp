/*
 * Presents a bzip2 file as an archive with one item and expands it. readItem checks the signature
 * and builds the item from the file itself, openData puts a decompressor over the data, and
 * extractVerify copies the result and fills in the size that the format does not store.
 */
#include "formats/bzip2/BZip2ExtractArchive.h"

#include "engine/ArchiveProgress.h"
#include "formats/bzip2/BZip2ArchiveItem.h"

#include <Arcavel/VXCompressStream.h>

namespace {

/// Leaves the stream where it was. The decompressor checks the rest.
bool hasSignature(VXStream* archive)
{
    const VXUINT64 start = archive->tell();
    char signature[2];
    // A file shorter than two bytes gives a shorter view, so a lone "B" or an empty file fails the
    // comparison.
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

VXUINT64 BZip2ExtractArchive::extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source,
                                            VXStream* target)
{
    VX_RAISE_IF(!item || !source, VX_E_INVALID_PARAMETER, "pItem == __null");
    const VXStreamPtr output = prepareExtractTarget(context, item, target, extractFlagsOf(source));
    VXUINT64 read = 0;
    VXUINT64 written = 0;
    const VXUINT32 status = copyKeeping(context, source, output, {VX_E_COMPRESS_TRAILING_DATA}, read, written);
    finishExtractTarget(output);
    // An item whose size is unknown learns it here, after the copy. Without an output the count of
    // bytes read stands in for the count written.
    if (auto* update = vx_qi<VXArchiveItemUpdate>(item); update && !(item->getUsageMask() & VX_STAT_SIZE))
        update->setSize(output ? written : read);
    if (status != VX_S_OK)
        vxReportTrailingData(ArchiveProgress(context, this), item, item->getPath());
    return written;
}

VXUINT32 BZip2ExtractArchive::readItem(VXArchiveContext*, VXStream* archive, VXPtr<BaseArchiveItem>& item)
{
    // The signature check has to seek back, so an archive flagged as sequential goes without it.
    if (!hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL) && !hasSignature(archive))
        return VX_E_ARCHIVE_INVALID_FORMAT;
    const auto file = vxMake<BZip2ArchiveItem>();
    file->describeFromFile(archive);
    // There is no header to pass: the data begin where the archive stream stands now, which is why
    // hasSignature must restore the position.
    file->setStreamPosition(archive->tell(), 0, VX_ITEM_POSITION_DATA);
    item = file;
    return VX_S_OK;
}

VXStreamPtr BZip2ExtractArchive::openData(VXStream* archive)
{
    return vxOpenBZip2Content(m_pSession, archive);
}
