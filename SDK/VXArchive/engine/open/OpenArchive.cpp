// The entry points that open an archive for reading.

#include "engine/ExtractArchive.h"
#include "engine/extract/ExtractArchiveFile.h"
#include "engine/open/ArchiveFormats.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXFileStream.h>

namespace {

/// The OpenPGP reader finds the tar inside a message by itself.
VX_ARCHIVE_TYPE readerTypeOf(VX_ARCHIVE_TYPE type)
{
    return type == VX_ARCHIVE_TYPE_OPENPGP_TAR ? VX_ARCHIVE_TYPE_OPENPGP : type;
}

ExtractArchivePtr newExtractArchive(VXSession* session, VXArchiveContext* context, VXStream* stream,
                                    VX_ARCHIVE_TYPE type, VXArchiveOptions* options)
{
    // The tar inside a message is read by the tar reader, which is told where it comes from.
    const ArchiveFormat format = vxFindArchiveFormat(vxInnerArchiveType(type));
    // Checked before the call, as a format may come without a reader.
    VX_RAISE_IF(!format.createReader, VX_E_ARCHIVE_INVALID_TYPE);

    const ExtractArchivePtr reader = format.createReader(session, type);
    reader->initialize(session, options, nullptr, nullptr, nullptr);
    VX_RAISE_IF(!reader->initializeStream(stream), VX_E_STREAM_ERROR);
    // Loading the directory would use up data that a sequential source cannot give again, so such
    // a reader starts without one. `SingleFileReader`, for one, files its item during
    // `extractArchive` instead. For other sources a failed load raises the status that the format
    // names.
    if (!(reader->getArchiveFlags() & VX_ARCHIVE_FLAG_SEQUENTIAL))
        VX_RAISE_IF(!reader->loadDirectory(context), format.invalidStatus, "!ptr->loadDirectory(pContext)");
    // A message that holds a tar is replaced by a reader over that tar. The nested call passes
    // another type, so it does not come back here and the recursion ends after one step. Any other
    // message keeps the reader made above.
    if (type == VX_ARCHIVE_TYPE_OPENPGP) {
        if (const VXStreamPtr tar = vxOpenTarInMessage(reader, context))
            return newExtractArchive(session, context, tar, VX_ARCHIVE_TYPE_OPENPGP_TAR, options);
    }
    return reader;
}

VXStreamPtr openArchiveStream(VXArchiveContext* context, VX_ARCHIVE_TYPE type, VXCSTR fileName,
                              VXArchiveOptions* options)
{
    const VXUINT32 optionFlags = options ? options->getFlags() : 0;
    const VXUINT64 segmentSize = options ? options->getSegmentSize() : VX_SEGMENT_SIZE_AUTO;
    // A RAR file is opened a second time by name.
    const bool exclusive = (optionFlags & VX_ARCHIVE_OPTION_NO_SHARE) && type != VX_ARCHIVE_TYPE_RAR;

    const bool isZip = type == VX_ARCHIVE_TYPE_ZIP || type == VX_ARCHIVE_TYPE_ZIP_LOCAL;
    // Sequential reading bypasses the volume stream, and so does a context without a split
    // listener; both go on to the choices below.
    if (isZip && context && context->getSplitListener() && !(optionFlags & VX_ARCHIVE_OPTION_SEQUENTIAL)) {
        const VXUINT16 mode = exclusive ? VX_ZIP_VOLUMES_NO_SHARE : 0;
        return vxCreateZipVolumes(context, fileName, nullptr, segmentSize, mode, nullptr, options);
    }
    // An empty result is no error: it means that the file is not opened as volumes, and it is then
    // opened as a plain file.
    if (const auto openVolumes = vxFindArchiveFormat(type).openVolumes) {
        if (VXStreamPtr volumes = openVolumes(context, fileName, segmentSize))
            return volumes;
    }
    return vxCreateFileStream(fileName, VX_OPEN_FOR_READ, exclusive ? VX_SHARE_NONE : VX_SHARE_READ, VX_OPEN_EXISTING,
                              nullptr, nullptr, VX_FILE_STREAM_READ_BLOCKS);
}

} // namespace

VXExtractArchivePtr vxOpenArchiveStream(VXSession* session, VXArchiveContext* context, VXStream* stream,
                                        VX_ARCHIVE_TYPE type, VXArchiveOptions* options)
{
    VX_RAISE_IF(!session || !stream, VX_E_INVALID_PARAMETER, "pSession == __null || pStream == __null");
    // Mapped ahead of the compound test below, so that a tar in a message takes the direct way to
    // `newExtractArchive`, which looks for the tar itself.
    type = readerTypeOf(type);
    if (type == VX_ARCHIVE_TYPE_UNKNOWN) {
        type = vxDetectArchiveFile(session, nullptr, stream);
        VX_RAISE_IF(type == VX_ARCHIVE_TYPE_UNKNOWN, VX_E_ARCHIVE_INVALID_FORMAT);
        // Detection may have moved the stream. An archive of unknown type is thus read from offset
        // 0, wherever the caller had left the stream, while with a known type the position is not
        // touched here.
        stream->seek(0, VX_SEEK_DIR_BEGIN);
    }
    if (!vxIsCompoundType(type))
        return newExtractArchive(session, context, stream, type, options);

    const auto openContent = vxFindArchiveFormat(vxOuterArchiveType(type)).openContent;
    VX_RAISE_IF(!openContent, VX_E_ARCHIVE_INVALID_TYPE);
    const VXStreamPtr content = openContent(session, stream);
    // Content that cannot be opened gives an empty reader, not an exception, and
    // `vxOpenArchiveFile` passes that on; callers must test for it.
    if (!content)
        return {};
    return newExtractArchive(session, context, content, vxInnerArchiveType(type), options);
}

VXExtractArchiveFilePtr vxOpenArchiveFile(VXSession* session, VXArchiveContext* context, VXCSTR fileName,
                                          VX_ARCHIVE_TYPE type, VXArchiveOptions* options)
{
    VX_RAISE_IF(!fileName, VX_E_INVALID_PARAMETER);
    type = readerTypeOf(type);
    if (type == VX_ARCHIVE_TYPE_UNKNOWN) {
        // Detected by name before the file is opened, because the type decides about volumes and
        // sharing. The call below then gets a known type and does not detect again.
        type = vxDetectArchiveFile(session, fileName, nullptr);
        VX_RAISE_IF(type == VX_ARCHIVE_TYPE_UNKNOWN, VX_E_ARCHIVE_INVALID_TYPE);
    }

    const VXStreamPtr stream = openArchiveStream(context, type, fileName, options);
    const VXExtractArchivePtr reader = vxOpenArchiveStream(session, context, stream, type, options);
    if (!reader)
        return {};
    return vxMake<ExtractArchiveFile>(reader);
}
