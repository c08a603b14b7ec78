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
    VXUINT64 written = 0;
    VXUINT32 status = VX_S_OK;
    try {
        source->copyTo(output, VX_COPY_ALL, nullptr, &written);
    } catch (const VXException& failure) {
        // The data stay, and the listeners decide what to make of them. Without any, nobody would hear of it.
        status = failure.getStatus();
        if ((status != VX_E_ARCHIVE_CHECKSUM && status != VX_E_ARCHIVE_SIZE) || !context)
            throw;
        written = source->tell();
    }
    finishExtractTarget(output);
    ArchiveProgress(context, this).result(item, VX_PROGRESS_CHECKSUM, nullptr, status);
    return written;
}

VXUINT32 GZipExtractArchive::readItem(VXArchiveContext*, VXStream* archive, VXPtr<BaseArchiveItem>& item)
{
    const auto member = vxMake<GZipArchiveItem>();
    const VXUINT32 status = member->readHeader(archive);
    if (status == VX_S_OK)
        member->describeFromFile(archive);
    item = member;
    return status;
}

VXStreamPtr GZipExtractArchive::openData(VXStream* archive)
{
    return GZipMemberStream::create(archive);
}
