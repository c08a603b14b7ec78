/*
 * Writes a new archive: takes in files from disk, then finishes the output and puts it in its
 * place. A run begins with initialize, adds items through performAddFile and addItem, and ends
 * either with makeExtractStream, which sets the file's status, moves it over the target and may
 * reopen it for reading, or with deleteArchive, which gives it up. Nested writers share the source
 * versions of the outermost one, and report its written files as theirs. Hard links and source
 * versions are kept behind locks.
 */
#include "engine/CreateArchive.h"

#include "crypto/SealedStream.h"
#include "engine/ExtractArchive.h"
#include "engine/OutputStream.h"
#include "engine/ReplaceArchiveFile.h"
#include "engine/SpecialFile.h"
#include "fs/FileStream.h"
#include "fs/FileSystem.h"
#include "model/ArchiveFolderItem.h"
#include "streams/EOLTranslationStream.h"
#include "streams/MultiStream.h"
#include "streams/TempBufferStream.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXFileException.h>
#include <Arcavel/VXFileStream.h>

#include <cerrno>

#include <sys/stat.h>

namespace {

constexpr VXUINT32 kTextTestSize = 0x8000;

bool isRegularFile(VXCSTR name)
{
    VXStat stat;
    return g_pFileSystem->getFileStat(stat, name) && S_ISREG(stat.getMode());
}

/// The kernel's own files report a size of 0 whatever they hold.
bool yieldsData(VXStream& file)
{
    // A short read is enough to tell. If it brought data the file is rewound, so that the archive
    // gets those bytes too.
    VXBYTE probe[128];
    if (file.read(probe, sizeof probe) == 0)
        return false;
    file.seek(0, VX_SEEK_DIR_BEGIN);
    return true;
}

void describeAsRegularFile(VXStat& stat, const VXItemOptions& options)
{
    // Only the Windows attributes of the special file survive; its type and permissions give way
    // to those of a plain 0666 file. The mask and additions of the options are applied last.
    const VXUINT32 attributes =
        vxAttributesOfMode(S_IFREG | DEFFILEMODE) | (stat.getAttributes() & VX_ATTR_WINDOWS_MASK);
    stat.setAttributes((attributes & options.getAttributeMask()) | options.getAttributeAdd());
}

/// The mode that an archive written straight to `target` would have had: that of the file that it replaces, or else
/// that of a new file under the umask. A private sibling starts as 0600 and would otherwise keep it.
VXUINT32 modeOfPlainFile(VXCSTR target)
{
    VXStat existing;
    if (g_pFileSystem->getFileStat(existing, target) && S_ISREG(existing.getMode()))
        return S_IFREG | (existing.getMode() & ACCESSPERMS);
    // With a umask of 022 a new archive gets 0644; an existing one of mode 0640 keeps 0640.
    return S_IFREG | (DEFFILEMODE & ~FileSystem::getCreationMask());
}

} // namespace

VXBOOL vxIsCriticalCreateError(VXUINT32 status)
{
    return vxIsCriticalExtractError(status) || status == VX_E_ZIP_MISSING_SIGNATURES;
}

CreateArchive::CreateArchive() = default;
CreateArchive::~CreateArchive() = default;

void CreateArchive::initialize(VXSession* session, VXArchiveContext*, VXStream* stream, VXArchiveOptions* options,
                               VXUINT32 flags)
{
    VX_RAISE_IF(!session || !stream, VX_E_INVALID_PARAMETER, "pSession == __null || pStream == __null");
    m_pSession = session;
    // The wrapper is held twice: m_pStream is given away by deleteArchive, while m_output stays
    // and can still report write errors afterwards.
    m_output = vxMake<OutputStream>(stream);
    m_pStream = m_output;
    // Of the flags set before this call only the flat one is kept; the rest come from the
    // argument.
    m_flags = flags | (m_flags & VX_ARCHIVE_FLAG_FLAT);
    m_pOptions = options ? VXPtr(options) : vxCreateArchiveOptions(getArchiveType());
    m_pItemOptions = vxCreateItemOptions(getArchiveType());
    m_pRootFolder = ArchiveRootFolder::create();
    m_pRootFolder->assign(this);

    // An output that cannot seek is written sequentially whatever the options say.
    if ((m_pOptions->getFlags() & VX_ARCHIVE_OPTION_SEQUENTIAL) || !(stream->getStat() & VX_STREAM_SEEK))
        m_flags |= VX_ARCHIVE_FLAG_SEQUENTIAL;
    // The output may lie in a folder that is being added, and must not be packed into itself.
    m_ownFiles.addFileOf(stream);
}

VXArchiveItem* CreateArchive::addItemBegin(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                           VXStreamPtr& data, VXItemOptions* options)
{
    return addItemBeginEx(context, stat, folder, data, options, VX_ITEM_FLAG_NEW);
}

VXArchiveItem* CreateArchive::addItem(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                      VXStream* source, VXItemOptions* options)
{
    return addItemEx(context, stat, folder, nullptr, source, options, VX_ITEM_FLAG_NEW);
}

void* CreateArchive::getInterface(VXUINT32 id)
{
    if (void* own = VXInterface::getInterface(id))
        return own;
    return m_output ? m_output->getInterface(id) : nullptr;
}

void CreateArchive::setArchiveFlags(VXUINT32 flags)
{
    // Case sensitivity decides how names are matched, so it can change only while the archive has
    // no items, and the root folder has to follow. Flags other than these two are ignored.
    VXUINT32 changeable = VX_ARCHIVE_FLAG_NO_REOPEN;
    if (itemCount(VX_ITEM_FILES_AND_FOLDERS, false) == 0) {
        changeable |= VX_ARCHIVE_FLAG_CASE_SENSITIVE;
        m_pRootFolder->setFlags(flags & VX_ARCHIVE_FLAG_CASE_SENSITIVE ? VX_FOLDER_CASE_SENSITIVE : 0);
    }
    m_flags = (m_flags & ~changeable) | (flags & changeable);
}

VXUINT32 CreateArchive::getStat(VXStat* stat)
{
    // The stream is gone after deleteArchive; the status then says that none of its fields is in
    // use.
    if (m_pStream)
        return m_pStream->getStat(stat);
    if (stat)
        stat->setUsageMask(VX_STAT_NONE);
    return 0;
}

void CreateArchive::setComment(VXCSTR comment)
{
    m_pRootFolder->setComment(comment);
}

VXPtr<VXArchiveRootFolder> CreateArchive::getOuterArchive()
{
    return m_outer;
}

VXUINT32 CreateArchive::performAddFile(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                       VXCSTR fileName, VXItemOptions* options, VXUINT32 state, VXArchiveItem** item)
{
    *item = nullptr;
    // Only a file that goes after the save is checked for changes then, so only its version is worth keeping.
    constexpr VXUINT16 kMoveActions = VX_SAVE_ACTION_DELETE | VX_SAVE_ACTION_DELETE_IF_ENCRYPTED;
    // This has to be worked out before the next line narrows `state` to its state bits.
    const bool moves = (state & VX_ITEM_FLAG_DELETE_SOURCE) || (options && (options->getSaveActions() & kMoveActions));
    state &= VX_ITEM_FLAG_STATE_MASK;
    const VXUINT16 optionFlags = options ? options->getOptionFlags() : 0;
    // A symbolic link that is to be followed is not stored as one, and goes on to addRegularFile,
    // where opening it reaches its target.
    const bool storedAsLink = S_ISLNK(stat.getMode()) && !(optionFlags & VX_ITEM_OPTION_FOLLOW_SYMLINKS);
    if (!storedAsLink && !vxIsSpecialFile(stat))
        return addRegularFile(context, stat, folder, fileName, options, state, moves, item);

    // The source stays empty for a link or a special file that is stored as such; the item then
    // consists of its status alone.
    VXStreamPtr source;
    if (!storedAsLink && (optionFlags & VX_ITEM_OPTION_SPECIAL_AS_DATA)) {
        if (const VXUINT32 status = vxOpenSpecialFile(source, fileName, stat, VX_OPEN_FOR_READ); status != VX_S_OK)
            return status;
        // The option flags are 0 without options, so `options` cannot be null here.
        describeAsRegularFile(stat, *options);
    }
    *item = addItemEx(context, stat, folder, fileName, source, options, state);
    return VX_S_OK;
}

VXUINT32 CreateArchive::addRegularFile(VXArchiveContext* context, VXStat& stat, VXArchiveFolder* folder,
                                       VXCSTR fileName, VXItemOptions* options, VXUINT32 state, bool moves,
                                       VXArchiveItem** item)
{
    VXUINT32 status = VX_S_OK;
    // With a place for the status, failure to open is returned to the caller and not raised.
    VXStreamPtr source = vxCreateFileStream(fileName, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING, &status);
    if (!source)
        return status;

    // Identity, size and time are taken from the open file, not from its name, so they belong to
    // the data that will be read even if the name has been given to another file since it was
    // listed.
    VXExtraStat::Info file;
    vx_qi<VXExtraStat>(source)->getExtraStat(nullptr, &file);
    if (moves)
        recordSourceVersion(fileName, {file.identity(), file.size, file.modifyTime});
    // The archive's own output, its target and those of outer writers are passed over.
    if (m_ownFiles.contains(file.identity()))
        return VX_S_SKIP;

    // A file with a single name needs no entry in the table. For others, the first name carries
    // the data and later names become items that merely point to it.
    const bool mayBeLinked = file.linkCount > 1 && storesHardLinks(options);
    if (const VXString firstName = mayBeLinked ? findHardLink(file.identity()) : VXString(); !firstName.isEmpty()) {
        stat.setLinkName(firstName);
        // The listed count may be lower than the link now proves: 0 or 1 becomes 2, while 3 stays
        // 3.
        stat.setLinkCount(std::max<VXUINT16>(stat.getLinkCount(), 2));
        stat.setSize(0);
        *item = addItemEx(context, stat, folder, nullptr, nullptr, options, VX_ITEM_FLAG_NEW);
        return VX_S_OK;
    }

    // The file may have grown since it was listed, and some formats copy no more than they announce.
    stat.setSize(file.size);
    // A size of 0 is not believed until a read confirms it. A truly empty file gives up its
    // stream; a kernel file keeps it and is stored with what it yields.
    if (file.size == 0 && !yieldsData(*source))
        source.release();
    *item = addItemEx(context, stat, folder, fileName, source, options, state);
    // The name is recorded only once its item exists, so that a later link does not point to an
    // entry that was never made.
    if (mayBeLinked && *item)
        recordHardLink(file.identity(), *item);
    return VX_S_OK;
}

bool CreateArchive::storesHardLinks(const VXItemOptions* options) const
{
    // ZIP names a link's target in an extra record. Without that, only an empty file would be left.
    const bool canNameTarget =
        getArchiveType() != VX_ARCHIVE_TYPE_ZIP || (m_pOptions->getExtraData() & VX_EXTRA_DATA_ATTRIBUTES);
    return canNameTarget && options && (options->getOptionFlags() & VX_ITEM_OPTION_HARD_LINKS);
}

VXString CreateArchive::findHardLink(VXFileIdentity file)
{
    const VXCriticalSection guard(m_hardLinkLock);
    const auto found = m_hardLinks.find(file);
    return found != m_hardLinks.end() ? found->second : VXString();
}

void CreateArchive::recordHardLink(VXFileIdentity file, VXArchiveItem* item)
{
    const VXCriticalSection guard(m_hardLinkLock);
    // An existing entry is kept, so the first recorded path remains the target of all later links.
    m_hardLinks.emplace(file, item->getPath());
}

void CreateArchive::setTargetArchive(VXCSTR fileName)
{
    m_targetArchive = fileName;
    // The file to be replaced is also one of the archive's own, and is not to be packed into its
    // successor.
    m_ownFiles.add(fileName);
}

void CreateArchive::nestInside(CreateArchive* outer)
{
    m_outer = outer;
    // This is a copy: files that the outer writer adds to its list later are not known here, so
    // nesting belongs after the outer writer has been set up.
    m_ownFiles = outer->m_ownFiles;
}

VXStreamPtr CreateArchive::createStagingBuffer(VXUINT32 memorySize) const
{
    // The data may be on their way into an encrypted entry or message, and are not to be read on disk before.
    const auto seal = [](VXStream* file) { return SealedStream::create(file, 0); };
    return vxMake<OutputStream>(TempBufferStream::create(m_pOptions->getTempPath(), memorySize, seal), m_output);
}

VXUINT32 CreateArchive::getOutputError() const
{
    return m_output ? m_output->getWriteError() : VX_S_OK;
}

const std::vector<VXString>& CreateArchive::getWrittenFiles() const
{
    return m_outer ? m_outer->getWrittenFiles() : m_writtenFiles;
}

bool CreateArchive::hasWrittenFilesInPlace() const
{
    const CreateArchive& writer = outermost();
    // Both lists run in parallel, one identity for each name. A file that had no identity when it
    // was recorded is not judged; one that has since vanished or been exchanged gives false.
    for (size_t index = 0; index < writer.m_writtenFiles.size(); ++index) {
        const std::optional<VXFileIdentity> made = writer.m_writtenIdentities[index];
        if (made && made != FileSystem::getFileIdentity(writer.m_writtenFiles[index], FileSystem::Links::follow))
            return false;
    }
    return true;
}

void CreateArchive::recordSourceVersion(const VXString& fileName, const FileVersion& version)
{
    CreateArchive& writer = outermost();
    const VXCriticalSection guard(writer.m_sourceLock);
    // Unlike the hard links, a later version of the same file replaces the earlier one. The entry
    // goes to the outermost writer, so all levels must use its lock and not their own.
    writer.m_sourceVersions.insert_or_assign(fileName, version);
}

std::optional<FileVersion> CreateArchive::getSourceVersion(const VXString& fileName) const
{
    const CreateArchive& writer = outermost();
    const VXCriticalSection guard(writer.m_sourceLock);
    const auto found = writer.m_sourceVersions.find(fileName);
    return found != writer.m_sourceVersions.end() ? std::optional(found->second) : std::nullopt;
}

VXStreamPtr CreateArchive::makeExtractStream(VXArchiveContext* context, const VXStat* stat)
{
    if (!m_pStream)
        return {};
    // An earlier write error has to surface before anything below touches the target, or a damaged
    // archive would replace a good one.
    VX_RAISE_IF(getOutputError() != VX_S_OK, getOutputError());
    m_pStream->flush();
    // A nameless file with a target is handled while it is still open, since it has no path by
    // which it could be found again. All other outputs are closed first and then finished by name.
    auto* own = vx_qi<FileStream>(m_pStream);
    if (own && own->nameless() && !m_targetArchive.isEmpty())
        return finishNameless(context, *own, stat);
    if (own)
        own->takeName();
    m_pStream->close();

    if (auto* file = vx_qi<VXFileStream>(m_pStream))
        return finishFile(context, *file, stat);
    // An output that is neither a file nor a set of volumes has nothing to reopen, and gives an
    // empty stream.
    return vx_qi<VXZipVolumes>(m_pStream) ? finishVolumes(context) : VXStreamPtr();
}

const VXStat* CreateArchive::statOfArchive(const VXStat* stat, const VXString& name, VXStat& withMode) const
{
    // The item of an outer writer is made up, so its status must not displace that of the archive.
    const bool hasOwnStat = m_archiveStat.getUsageMask() != VX_STAT_NONE;
    if (!stat || stat->getUsageMask() == VX_STAT_NONE || (m_isParent && hasOwnStat))
        stat = &m_archiveStat;
    // The mode is filled in only when no attributes were given and the archive was built under a
    // name other than its target's. The result may point to `withMode`, so the caller has to keep
    // that alive while using it.
    if (!stat->has(VX_STAT_ATTRIBUTES) && !m_targetArchive.isEmpty() && m_targetArchive != name) {
        withMode = *stat;
        withMode.setAttributes(vxAttributesOfMode(modeOfPlainFile(m_targetArchive)));
        stat = &withMode;
    }
    return stat;
}

VXStreamPtr CreateArchive::finishFile(VXArchiveContext* context, VXFileStream& file, const VXStat* stat)
{
    VXString name = file.getFileName();
    const bool replaces = !m_targetArchive.isEmpty() && m_targetArchive != name;
    // A special file or one without a name cannot be given a status or be reopened by name.
    if ((file.getFlags() & VX_FILE_STREAM_SPECIAL) || name.isEmpty())
        return {};
    if (!isRegularFile(name)) {
        // The copy that was to take the archive's place has been taken away from under it: nothing takes its place.
        if (replaces)
            vxRaiseFile(VX_E_FILE_CANNOT_DELETE, m_targetArchive, ENOENT);
        return {};
    }

    VXStat withMode;
    // The status is set before the file takes the target's place, so that the target's name gets a
    // file with its final mode. The umask is ignored because modeOfPlainFile has already applied
    // it.
    g_pFileSystem->setFileStat(name, *statOfArchive(stat, name, withMode), VX_SET_STAT_IGNORE_UMASK);

    if (replaces) {
        vxReplaceArchiveFile(context, this, m_targetArchive, name, nullptr, m_pOptions->getFileWipe());
        // From here on the target is the new archive, and deleteArchive must not remove it even if
        // reopening fails.
        m_replacedTarget = true;
        name = m_targetArchive;
    }
    return openWritten(name);
}

VXStreamPtr CreateArchive::finishNameless(VXArchiveContext* context, FileStream& file, const VXStat* stat)
{
    VXStat withMode;
    // The empty name differs from any target, so the mode of the target is used here whenever the
    // attributes are missing.
    file.setFileStat(*statOfArchive(stat, {}, withMode), VX_SET_STAT_IGNORE_UMASK);
    vxReplaceArchiveFileBy(context, this, m_targetArchive, file, m_pOptions->getFileWipe());
    m_replacedTarget = true;
    // The file may be closed only now: until the replacement has given it a name, the open stream
    // is all that holds it.
    file.close();
    return openWritten(m_targetArchive);
}

VXStreamPtr CreateArchive::openWritten(const VXString& name)
{
    // The record is made even when the archive is not reopened, since hasWrittenFilesInPlace
    // relies on it.
    m_writtenFiles = {name};
    // The run holds the new file against the others by now, so this is the one that it made.
    m_writtenIdentities = {FileSystem::getFileIdentity(name, FileSystem::Links::follow)};

    if (hasFlag(VX_ARCHIVE_FLAG_NO_REOPEN))
        return {};
    const VXUINT32 share = m_pOptions->getFlags() & VX_ARCHIVE_OPTION_NO_SHARE ? VX_SHARE_NONE : VX_SHARE_READ;
    return vxCreateFileStream(name, VX_OPEN_FOR_READ, share, VX_OPEN_EXISTING);
}

VXStreamPtr CreateArchive::finishVolumes(VXArchiveContext* context)
{
    MultiStream& written = *vx_qi<MultiStream>(m_pStream);
    vx_qi<VXZipVolumes>(m_pStream)->setContext(nullptr, nullptr);
    const VXUINT32 segmentCount = written.getSegmentCount();
    // Of a set of removable volumes only the last is still in the drive.
    for (VXUINT32 segment = written.getFlags() & VX_ZIP_VOLUMES_SPANNED ? segmentCount - 1 : 0; segment < segmentCount;
         ++segment) {
        const VXCSTR name = written.getSegmentName(segment);
        // A segment without a name of its own is recorded under the name of the stream.
        m_writtenFiles.emplace_back(name ? name : written.getStreamName());
        m_writtenIdentities.push_back(FileSystem::getFileIdentity(m_writtenFiles.back(), FileSystem::Links::follow));
    }
    if (hasFlag(VX_ARCHIVE_FLAG_NO_REOPEN))
        return {};

    const VXUINT16 mode = written.getFlags() & (VX_ZIP_VOLUMES_SFX | VX_ZIP_VOLUMES_SPANNED);
    VXStreamPtr stream =
        vxCreateZipVolumes(context, written.getStreamName(), nullptr, VX_SEGMENT_SIZE_AUTO, mode, nullptr, m_pOptions);
    MultiStream& reopened = *vx_qi<MultiStream>(stream);
    // The reopened stream does not know how many segments were written, so the count and the names
    // are carried over from the old one. The last segment is opened because a ZIP archive is read
    // from the central directory at its end.
    reopened.setSegmentCount(segmentCount);
    for (VXUINT32 segment = 0; segment < segmentCount; ++segment) {
        if (const VXCSTR name = written.getSegmentName(segment))
            reopened.setSegmentName(segment, name);
    }
    reopened.openSegment(segmentCount - 1);
    return stream;
}

VXUINT32 CreateArchive::deleteArchive()
{
    // Taking the stream out leaves the writer without one, so a later makeExtractStream returns an
    // empty stream.
    const VXStreamPtr stream = std::move(m_pStream);
    // The archive has already taken its target's place, and there is no unfinished file left to
    // remove.
    if (m_replacedTarget)
        return VX_S_OK;

    auto* file = vx_qi<VXFileStream>(stream);
    try {
        if (auto* volumes = vx_qi<VXZipVolumes>(stream)) {
            volumes->setContext(nullptr, nullptr);
            return volumes->deleteFiles();
        }
        // The file is closed before it is deleted. If closing raises, the handler below lets the
        // deletion go ahead all the same.
        if (file)
            file->close();
    } catch (const VXException&) {
        // Closing repeats the failure to write that the archive is being given up for.
    }
    if (!file)
        return VX_E_FAIL;
    const VXString& name = file->getFileName();
    // Having nothing to delete counts as success: a file without a name, or a name that is not a
    // regular file, such as a device, is left alone.
    return name.isEmpty() || !isRegularFile(name) || g_pFileSystem->deleteFile(name) ? VX_S_OK : VX_E_FAIL;
}

VX_EOL CreateArchive::getTranslateMode(VXItemOptions* options) const
{
    options = optionsOrDefault(options);
    // Content declared binary is never translated, whatever line ends the options ask for.
    return options->getContentType() == VX_CONTENT_BINARY ? VX_EOL_NONE : options->getEOLMode();
}

VXStreamPtr CreateArchive::getTranslateStream(VXArchiveContext*, VXStream* stream, VXItemOptions* options) const
{
    const VX_EOL lineEnds = getTranslateMode(options);
    if (lineEnds == VX_EOL_NONE)
        return stream;
    const bool knownText = optionsOrDefault(options)->getContentType() == VX_CONTENT_TEXT;
    // Content declared as text is passed with a test size of 0; for undeclared content it is
    // 0x8000, which is 32768 bytes.
    return EOLTranslationStream::create(stream, lineEnds, knownText ? 0 : kTextTestSize);
}

VXArchiveFolderItem* CreateArchive::insertVirtualFolder(VXArchiveFolder* parent, VXCSTR path)
{
    // A name that is a single component is taken as it is: normalising would turn ".." into another folder.
    VXString name = path;
    ArchiveFolder* level = levelOf(parent);
    // For a path with several components, parsePath finds the folder that is to hold the last one,
    // and `name` is what gets inserted there.
    if (name.indexOf(L'/') != VX_NPOS)
        level = level->parsePath(name, path, true);
    VX_RAISE_IF(!level, VX_E_NULL_POINTER, "pArchiveFolder == NULL");
    // When insertFolder gives no new node, the folder that already has this name is looked up and
    // returned instead.
    if (VXArchiveFolderItem* node = level->insertFolder(ArchiveFolderItem::create(name, name.length()), m_folderFlags))
        return node;
    return vx_qi<VXArchiveFolderItem>(level->findItemType(name, VX_ITEM_FLAG_FOLDER));
}

VXExtractArchivePtr CreateArchive::handOverTo(ExtractArchive* reader, VXStream* stream)
{
    // To the reader these items are the stored state of the archive, so their marks as new or
    // changed are cleared. It receives the same root folder, not a copy, and this loop must
    // therefore come before it is initialized.
    for (VXArchiveItem* item : ItemRange::tree(this)) {
        if (auto* update = vx_qi<VXArchiveItemUpdate>(item))
            update->setFlags(VX_ITEM_FLAG_UNCHANGED, VX_ITEM_FLAG_STATE_MASK);
    }
    reader->initialize(m_pSession, m_pOptions, m_pItemOptions, stream, m_pRootFolder);
    return reader;
}
