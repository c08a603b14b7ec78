// The entry points that start a new archive.

#include "core/ScopeExit.h"
#include "engine/SpecialFile.h"
#include "engine/add/CreateArchiveFile.h"
#include "engine/open/ArchiveFormats.h"
#include "engine/open/NestedCreateArchive.h"
#include "fs/FileStream.h"
#include "fs/FileSystem.h"
#include "model/ArchiveOptions.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXItemOptions.h>
#include <Arcavel/VXSfxEngine.h>

#include <sys/stat.h>

namespace {

/// These steer the entry points and mean nothing to a writer.
constexpr VXUINT32 kFactoryFlags = VX_ARCHIVE_FLAG_TEMP_FILE | VX_ARCHIVE_FLAG_FILE_ADDER | VX_ARCHIVE_FLAG_REPLACE_SET;

/// What a writer is made from.
struct WriterSetup {
    VXSession* session;
    VXArchiveContext* context;
    VXStream* stream;
    VX_ARCHIVE_TYPE type;
    // May be null, as may `options`; `setStat` is then not called.
    const VXStat* stat;
    VXArchiveOptions* options;
    VXUINT32 flags;
    VXCSTR targetArchive = nullptr; ///< When `stream` is a temporary file.
};

// Runs before an entry point creates a file, so a type without a writer leaves an existing target
// as it was. Both layers of a compound type need a writer: a tar in a gzip file is refused if
// either is missing.
void requireWriter(VXSession* session, VX_ARCHIVE_TYPE type)
{
    VX_RAISE_IF(!session, VX_E_INVALID_PARAMETER, "pSession == __null");
    VX_RAISE_IF(!vxFindArchiveFormat(vxInnerArchiveType(type)).createWriter, VX_E_INVALID_PARAMETER);
    if (vxIsCompoundType(type))
        VX_RAISE_IF(!vxFindArchiveFormat(vxOuterArchiveType(type)).createWriter, VX_E_INVALID_PARAMETER);
}

CreateArchivePtr newCreateArchive(const WriterSetup& setup)
{
    const CreateArchivePtr writer = vxFindArchiveFormat(setup.type).createWriter(setup.type, setup.flags);
    // The writer is returned only when fully set up. When `initialize` or a later step raises, it
    // is aborted on the way out and the exception goes on to the caller.
    ScopeExit abortWriter([&] { writer->abort(setup.context); });
    writer->initialize(setup.session, setup.context, setup.stream, setup.options, setup.flags);
    if (setup.stat)
        writer->setStat(*setup.stat);
    if (setup.targetArchive)
        writer->setTargetArchive(setup.targetArchive);
    abortWriter.dismiss();
    return writer;
}

/// The inner archive is named after the outer one: backup.tgz holds backup.tar.
VXStat describeInnerArchive(const VXStat* outerStat, VX_ARCHIVE_TYPE innerType)
{
    // An outer name of "dir/backup.tgz" loses its folder and extension and gives "backup.tar" for
    // a tar type. With no status, or one without a name, the result is "data.tar".
    VXString name = L"data";
    if (outerStat && outerStat->has(VX_STAT_NAME) && !outerStat->getName().isEmpty())
        vxFileNameGetNameWithoutExtension(name, vxFileNameFindName(outerStat->getName()));
    if (vxIsTarType(innerType))
        name += L".tar";

    VXStat stat(name, VX_STAT_NAME);
    // The item gets the permissions that a newly created file would have: with a umask of 022,
    // 0666 becomes 0644.
    stat.setAttributes(vxAttributesOfMode(DEFFILEMODE & ~FileSystem::getCreationMask()));
    return stat;
}

/// Options for the one item of the outer file that hold only how it is compressed, or null for its writer's own
/// choice. A message keeps to its own settings.
VXPtr<VXItemOptions> compressionOfOuter(VX_ARCHIVE_TYPE outerType, const ArchiveOptions* options)
{
    const bool compresses = outerType == VX_ARCHIVE_TYPE_GZIP || outerType == VX_ARCHIVE_TYPE_BZIP2;
    if (!compresses || !options || !options->getOuterCompression())
        return nullptr;
    // Only the method is taken over. The caller's other options are meant for the items of the
    // inner archive and do not reach the outer item.
    VXPtr<VXItemOptions> only = vxCreateItemOptions(outerType);
    only->setCompressMethod(*options->getOuterCompression());
    return only;
}

// Builds the outer writer, opens its one item, and sets the inner writer on the stream of that
// item. The item stays open when this returns; `NestedCreateArchive::save` ends it once the inner
// archive is complete.
VXCreateArchivePtr newNestedArchive(const WriterSetup& setup)
{
    // The outer writer shares stream, status, options and flags with the whole archive, but is set
    // up without a context. The later calls on it do get the caller's context.
    WriterSetup outerSetup = setup;
    outerSetup.context = nullptr;
    outerSetup.type = vxOuterArchiveType(setup.type);
    const CreateArchivePtr outer = newCreateArchive(outerSetup);
    // Until the nest exists, a failure has to abort the outer writer here. An inner writer that
    // fails in its own set-up has been aborted by `newCreateArchive` before this guard runs.
    ScopeExit abortOuter([&] { outer->abort(setup.context); });
    // This must come before the item is opened: a `SingleFileWriter` marked as a parent does not
    // report the beginning and end of its item, so listeners do not hear of the inner archive as
    // if it were an added file.
    outer->setParentArchive(true);
    const auto* options = vx_qi<ArchiveOptions>(setup.options);
    if (options)
        outer->setComment(options->getComment());

    const VX_ARCHIVE_TYPE innerType = vxInnerArchiveType(setup.type);
    VXStat itemStat = describeInnerArchive(setup.stat, innerType);
    VXStreamPtr itemData;
    const VXPtr<VXItemOptions> outerOptions = compressionOfOuter(outerSetup.type, options);
    // Fills `itemData` with the stream that takes the inner archive's bytes, so it has to precede
    // the making of the inner writer.
    outer->addItemBegin(setup.context, itemStat, nullptr, itemData, outerOptions);
    // The inner setup names no target archive, since a temporary file and its final name concern
    // the outer file alone.
    const CreateArchivePtr inner =
        newCreateArchive({setup.session, setup.context, itemData, innerType, &itemStat, setup.options, setup.flags});
    inner->nestInside(outer);

    VXCreateArchivePtr nest = vxMake<NestedCreateArchive>(setup.type, outer, inner);
    abortOuter.dismiss();
    return nest;
}

VXCreateArchivePtr newWriter(const WriterSetup& setup)
{
    if (vxIsCompoundType(setup.type))
        return newNestedArchive(setup);
    return newCreateArchive(setup);
}

/// Empty when the archive is to be one plain file.
VXStreamPtr createZipVolumes(VXArchiveContext* context, VXCSTR fileName, const VXStat* stat, VXArchiveOptions* options,
                             VXUINT32 flags)
{
    // Missing options count as the automatic size, not as a wish for a single file.
    const VXUINT64 segmentSize = options ? options->getSegmentSize() : VX_SEGMENT_SIZE_AUTO;
    if (!context || !context->getSplitListener() || segmentSize == VX_SEGMENT_SIZE_NONE)
        return {};

    VXUINT16 mode = VX_ZIP_VOLUMES_CREATE;
    // With the automatic size, volumes are made only on a removable drive, and as a spanned set. A
    // size given by the caller skips the drive test, so it splits the archive on a fixed disk too.
    if (segmentSize == VX_SEGMENT_SIZE_AUTO) {
        if (g_pFileSystem->getDriveType(fileName) != VX_DRIVE_REMOVABLE)
            return {};
        mode |= VX_ZIP_VOLUMES_SPANNED;
    }
    if (options && options->getSfxEngine())
        mode |= VX_ZIP_VOLUMES_SFX;
    if (stat)
        mode |= VX_ZIP_VOLUMES_USE_STAT;
    if (flags & VX_ARCHIVE_FLAG_REPLACE_SET)
        mode |= VX_ZIP_VOLUMES_REPLACE;
    return vxCreateZipVolumes(context, fileName, stat, segmentSize, mode, nullptr, options);
}

/// Empty unless the archive is a ZIP archive in volumes.
VXStreamPtr createZipVolumesFor(VXArchiveContext* context, VX_ARCHIVE_TYPE type, VXCSTR fileName, const VXStat* stat,
                                VXArchiveOptions* options, VXUINT32 flags)
{
    return type == VX_ARCHIVE_TYPE_ZIP ? createZipVolumes(context, fileName, stat, options, flags) : VXStreamPtr();
}

/// A plain file is written beside the archive, and takes a name of its own only when complete, to be renamed; so
/// that a kill leaves the old file or none, never a part. Empty when no such file can be made there.
VXStreamPtr createSiblingOutput(VXCSTR fileName)
{
    // The status is dropped on purpose: an empty stream is enough for the caller, which then
    // creates the file under its own name.
    VXUINT32 status = VX_S_OK;
    return FileStream::createNamelessSibling(fileName, &status);
}

VXStreamPtr createTempOutput(VXArchiveOptions* options)
{
    VXString folder;
    // The segment size is changed in the caller's own options object, not in a copy, because a
    // temporary archive is one plain file. Code that uses the same options afterwards sees the new
    // value.
    if (options) {
        options->setSegmentSize(VX_SEGMENT_SIZE_NONE);
        folder = options->getTempPath();
    }
    // Reached without options as well as with options that name no folder.
    if (folder.isEmpty())
        g_pFileSystem->getTempPath(folder);
    return FileStream::createTemp(folder);
}

} // namespace

VXCreateArchivePtr vxCreateArchiveStreamEx(VXSession* session, VXArchiveContext* context, VXStream* stream,
                                           VX_ARCHIVE_TYPE type, VXArchiveOptions* options, VXUINT32 flags)
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER, "pStream == __null");
    requireWriter(session, type);
    // The flags that steer the entry points are taken out before the writer sees them. A plain
    // type gets no status, so a stream's name matters only to compound types.
    if (!vxIsCompoundType(type))
        return newCreateArchive({session, context, stream, type, nullptr, options, flags & ~kFactoryFlags});

    // Only the name is of use: the stream's dates are about to change.
    VXStat stat(nullptr, VX_STAT_NONE);
    stream->getStat(&stat);
    // Narrows the mask to what the stream did supply of the two; a stream without a name leads to
    // an inner "data.tar".
    stat.setUsageMask(stat.getUsageMask() & (VX_STAT_NAME | VX_STAT_ATTRIBUTES));
    // A nested archive takes over just these two flags, whatever else the caller has set.
    const VXUINT32 kept = flags & (VX_ARCHIVE_FLAG_SEQUENTIAL | VX_ARCHIVE_FLAG_CASE_SENSITIVE);
    return newNestedArchive({session, context, stream, type, &stat, options, kept});
}

VXCreateArchivePtr vxCreateArchiveStream(VXSession* session, VXArchiveContext* context, VXStream* stream,
                                         VX_ARCHIVE_TYPE type, VXArchiveOptions* options)
{
    return vxCreateArchiveStreamEx(session, context, stream, type, options, VX_ARCHIVE_FLAG_CASE_SENSITIVE);
}

VXCreateArchiveFilePtr vxCreateArchiveFileEx(VXSession* session, VXArchiveContext* context, VXCSTR fileName,
                                             VX_ARCHIVE_TYPE type, const VXStat* stat, VXArchiveOptions* options,
                                             VXUINT32 flags)
{
    VX_RAISE_IF(!fileName, VX_E_INVALID_PARAMETER);
    requireWriter(session, type);

    // `setup.flags` lacks the factory flags, so the tests for them below must read the parameter
    // `flags`.
    WriterSetup setup{session, context, nullptr, type, stat, options, flags & ~kFactoryFlags};
    VXStat existing;
    // An existing special file has to be written itself, since renaming a finished file over it
    // would replace it. It is therefore written in sequence and not reopened afterwards.
    const bool toSpecialFile = g_pFileSystem->getFileStat(existing, fileName) && vxIsSpecialFile(existing);
    if (toSpecialFile)
        setup.flags |= VX_ARCHIVE_FLAG_SEQUENTIAL | VX_ARCHIVE_FLAG_NO_REOPEN;
    if (flags & VX_ARCHIVE_FLAG_TEMP_FILE)
        setup.targetArchive = fileName;

    VXStreamPtr stream;
    // The first choice that applies wins: a temporary file when asked for, ZIP volumes, a sibling
    // to be renamed, and last the named file itself. For a ZIP archive on a fixed disk with the
    // automatic size, `createZipVolumesFor` gives nothing and the sibling is tried. A special file
    // skips both middle choices and is opened directly.
    if (setup.targetArchive) {
        stream = createTempOutput(options);
    } else if (toSpecialFile || !(stream = createZipVolumesFor(context, type, fileName, stat, options, flags))) {
        if (!toSpecialFile && (stream = createSiblingOutput(fileName)))
            setup.targetArchive = fileName;
        else
            stream = FileStream::create(fileName, VX_OPEN_FOR_READ_WRITE, VX_SHARE_NONE, VX_CREATE_ALWAYS);
    }
    // The setup holds a plain pointer, so the local `stream` must live until the writer has been
    // made.
    setup.stream = stream;
    // A writer that fails removes its output, but one may not even come into being.
    ScopeExit removeTemp([&] {
        // A target archive is set only when `stream` is a temporary file or a sibling made above.
        // Volumes and a file opened under its own name are not deleted by this guard.
        if (setup.targetArchive)
            g_pFileSystem->deleteFile(vx_qi<VXFileStream>(stream)->getFileName());
    });
    VXCreateArchiveFilePtr writer = vxMake<CreateArchiveFile>(newWriter(setup));
    // Dismissed only after the wrapper exists too, since making that can fail as well.
    removeTemp.dismiss();
    return writer;
}

VXCreateArchiveFilePtr vxCreateArchiveFile(VXSession* session, VXArchiveContext* context, VXCSTR fileName,
                                           VX_ARCHIVE_TYPE type, const VXStat* stat, VXArchiveOptions* options)
{
    return vxCreateArchiveFileEx(session, context, fileName, type, stat, options, VX_ARCHIVE_FLAG_CASE_SENSITIVE);
}
