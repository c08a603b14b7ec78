/*
 * Reads a gzip file as an archive with one item. readItem parses the first member's header,
 * openData expands the data from there with GZipMemberStream, and extractVerify turns the errors
 * which that stream raises at a member's end into reports to the listeners.
 */
#include "formats/gzip/GZipExtractArchive.h"

#include "engine/ArchiveProgress.h"
#include "formats/gzip/GZipArchiveItem.h"
#include "formats/gzip/GZipMemberStream.h"

ExtractArchivePtr vxCreateGZipReader(VXSession*, VX_ARCHIVE_TYPE)
{
    return vxMake<GZipExtractArchive>();
}

VXUINT64 GZipExtractArchive::extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source,
                                           VXStream* target)
{
    VX_RAISE_IF(!item || !source, VX_E_INVALID_PARAMETER, "pItem == __null");
    const VXStreamPtr output = prepareExtractTarget(context, item, target, extractFlagsOf(source));
    VXUINT64 read = 0;
    VXUINT64 written = 0;
    // The data stay, and the listeners decide what to make of them.
    const VXUINT32 status =
        copyKeeping(context, source, output, {VX_E_ARCHIVE_CHECKSUM, VX_E_ARCHIVE_SIZE, VX_E_COMPRESS_TRAILING_DATA},
                    read, written);
    finishExtractTarget(output);
    const ArchiveProgress progress(context, this);
    if (status == VX_E_COMPRESS_TRAILING_DATA)
        vxReportTrailingData(progress, item, item->getPath());
    else
        vxCheckAbort(progress.result(item, VX_PROGRESS_CHECKSUM, nullptr, status));
    return written;
}

VXUINT32 GZipExtractArchive::readItem(VXArchiveContext*, VXStream* archive, VXPtr<BaseArchiveItem>& item)
{
    const auto member = vxMake<GZipArchiveItem>();
    const VXUINT32 status = member->readHeader(archive);
    // describeFromFile works from the data offset that readHeader sets, so it runs only after a
    // sound header.
    if (status == VX_S_OK)
        member->describeFromFile(archive);
    // The item is handed out even when the header was refused; the status tells the caller which
    // case it is.
    item = member;
    return status;
}

VXStreamPtr GZipExtractArchive::openData(VXStream* archive)
{
    return GZipMemberStream::create(archive);
}
