// ZipMultiStream: making the segments of a set.

#include "core/ScopeExit.h"
#include "fs/ChangeLock.h"
#include "fs/FileStream.h"
#include "fs/FileSystem.h"
#include "zip/read/CheckFormat.h"
#include "zip/read/ZipMultiStream.h"
#include "zip/records/ZipFormat.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXFileException.h>
#include <Arcavel/VXFileStream.h>

#include <array>
#include <cerrno>
#include <vector>

#include <sys/stat.h>

namespace {

void moveAcrossFileSystems(VXFileSystem& fileSystem, VXCSTR from, VXCSTR to)
{
    const VXStreamPtr source = vxCreateFileStream(from, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING);
    const VXStreamPtr target = vxCreateFileStream(to, VX_OPEN_FOR_WRITE, VX_SHARE_NONE, VX_CREATE_NEW);
    ScopeExit removePartialCopy([&] { fileSystem.deleteFile(to); });
    source->copyTo(target);
    target->close();
    removePartialCopy.dismiss();
    fileSystem.deleteFile(from);
}

/// Makes a new name last beyond a crash.
void syncFolderOf(VXCSTR name)
{
    if (!FileSystem::syncParentFolder(name))
        vxRaiseFile(VX_E_FILE_CANNOT_WRITE, name);
}

/// A folder on a full disk takes an empty file, but no segment.
bool hasSomeRoom(VXStream& file)
{
    constexpr VXUINT32 kLeastRoom = 16384;
    return file.reserve(kLeastRoom) && file.setSize(0);
}

} // namespace

void ZipMultiStream::close()
{
    const bool completesSplitSet = hasFlag(FLAG_CREATE) && !hasFlag(FLAG_SPAN) && !m_published;
    if (completesSplitSet && getSourceStream()) {
        finishSegment(m_segment + 1, true);
        return publishSplitSet();
    }
    if (closeSourceStream() && hasFlag(FLAG_CREATE))
        applyStat(m_fileName, m_segment <= 1);
}

VXUINT32 ZipMultiStream::deleteFiles()
{
    setSourceStream(nullptr);
    // Until it is complete, every segment of a split set is a file of its own making.
    if (hasFlag(FLAG_SFX) && (m_published || hasFlag(FLAG_SPAN))) {
        // A name that could not be created is someone else's file.
        if (m_fileName == getSegmentName(m_segment))
            m_fileSystem->deleteFile(m_fileName);
        return VX_S_OK;
    }
    for (VXUINT32 segment = 0; segment < m_segmentCount; ++segment) {
        if (const VXCSTR name = getSegmentName(segment); !vxView(name).empty())
            m_fileSystem->deleteFile(name);
    }
    m_unnamed.clear();
    m_segmentCount = 1;
    clearSegmentNames();
    return VX_S_OK;
}

void ZipMultiStream::finishSegment(VXUINT32 next, bool isLast)
{
    if (next == 1 && getSourceStream())
        adjustSpanSignature();
    // A split set takes its names only once all of its segments are on the disk. A segment without a name can be
    // reached through its descriptor alone, so it gets its status now, while the stream still has it open.
    if (auto* file = vx_qi<FileStream>(getSourceStream()); file && !hasFlag(FLAG_SPAN)) {
        applyStat(*file, isLast ? m_segment <= 1 : m_segment == 0 && hasFlag(FLAG_SFX));
        file->sync();
    }
    closeSourceStream();
}

/// The marker at the start said that the archive might stay in one piece.
void ZipMultiStream::adjustSpanSignature()
{
    const VXStreamPtr first = getSourceStream();
    std::array<VXBYTE, 64> head;
    first->seek(0, VX_SEEK_DIR_BEGIN);
    if (vxReadFully(first, head.data(), head.size()) < head.size())
        return;

    for (ByteReader rest(head); !rest.atEnd(); rest.skip(1)) {
        if (!rest.startsWith(ZIP_TEMP_SPAN_SIG))
            continue;
        VXBuffer marker;
        ByteWriter(marker).u32le(ZIP_SPAN_SIG);
        first->seek(rest.position(), VX_SEEK_DIR_BEGIN);
        vxWriteFully(first, marker);
        return;
    }
}

/// The name that a segment of a split set has while it is being written, on the chance that it is the last.
VXString ZipMultiStream::lastSegmentName(VXUINT32 segment) const
{
    return !hasFlag(FLAG_SFX) ? m_leafName : m_baseName + (segment == 0 ? L".exe" : L".zip");
}

VXString ZipMultiStream::finalName(VXUINT32 segment) const
{
    const VXString& folder = m_segmentFolders[segment];
    if (segment + 1 == m_segmentCount)
        return folder + lastSegmentName(segment);
    return folder + (segment == 0 && hasFlag(FLAG_SFX) ? m_baseName + L".exe" : m_baseName + segmentEnding(segment));
}

void ZipMultiStream::giveFinalName(VXUINT32 segment, const VXString& finalName)
{
    const VXString written = getSegmentName(segment);
    if (!m_fileSystem->moveFile(written, finalName)) {
        m_fileSystem->deleteFile(finalName);
        moveAcrossFileSystems(*m_fileSystem, written, finalName);
    }
    setSegmentName(segment, finalName);
}

/// Gives a segment its name where no file has that name yet: false when one has.
bool ZipMultiStream::takeFreeName(VXUINT32 segment)
{
    const VXString name = finalName(segment);
    const auto unnamed = m_unnamed.find(segment);
    if (unnamed == m_unnamed.end()) {
        if (exists(name))
            return false;
        giveFinalName(segment, name);
        return true;
    }
    const int error = unnamed->second.linkTo(vxNarrow(name));
    if (error == EEXIST)
        return false;
    if (error != 0)
        vxRaiseSystemError(name, error);
    m_unnamed.erase(unnamed);
    setSegmentName(segment, name);
    return true;
}

/// A segment that is to be renamed over another file first gets a private name beside it.
void ZipMultiStream::takePrivateName(VXUINT32 segment)
{
    if (const auto unnamed = m_unnamed.find(segment); unnamed != m_unnamed.end()) {
        const std::string folder =
            vxView(m_segmentFolders[segment]).empty() ? "." : vxNarrow(m_segmentFolders[segment]);
        std::string name;
        if (const int error = unnamed->second.linkPrivately(folder, name); error != 0)
            vxRaiseSystemError(VXString(folder), error);
        setSegmentName(segment, VXString(name));
        m_unnamed.erase(unnamed);
    }
}

/// A split set is seen by its last segment's name, which it takes last, once the others have theirs and the folders
/// that hold them are synced: so it is never seen by that name while another segment is missing, even after a crash.
///
/// Until then no segment has a name, so a run killed before leaves nothing. Then the segments take the names that no
/// file has, and only after those the names of an older set (or anyone's), each by a rename from a private name that
/// all of them got first. So a kill leaves one whole set: the old one, beside new segments that it does not read,
/// until the rename of the last segment over it; the new one from then on, beside volumes of the old one beyond its
/// own until they are removed. Only an older set of several segments that the new one replaces is broken by the first
/// rename over one of them, as two files cannot trade places at once: from there to the last rename, which are
/// renames alone and a sync, neither set is whole.
void ZipMultiStream::publishSplitSet()
{
    const VXUINT32 last = m_segmentCount - 1;
    const VXString lastName = finalName(last);
    // A file that has come there since the set was begun is not the set's to replace.
    if (!mayTakeName(m_segmentFolders[last], lastSegmentName(last)))
        vxRaiseFile(VX_E_FILE_EXISTS, lastName);

    // Held before it has a name, so that nobody slips in between, and the naming itself is quick.
    if (const auto unnamed = m_unnamed.find(last); unnamed != m_unnamed.end())
        ChangeLock::holdReplacement(lastName, VXString(unnamed->second.path()));
    else
        ChangeLock::holdReplacement(lastName, getSegmentName(last));

    std::vector<VXUINT32> replacing;
    for (VXUINT32 segment = 0; segment < last; ++segment) {
        if (!takeFreeName(segment))
            replacing.push_back(segment);
    }
    const bool replacesLast = exists(lastName);
    for (const VXUINT32 segment : replacing)
        takePrivateName(segment);
    if (replacesLast)
        takePrivateName(last);
    for (const VXUINT32 segment : replacing)
        giveFinalName(segment, finalName(segment));
    for (VXUINT32 segment = 0; segment < last; ++segment) {
        if (segment == 0 || m_segmentFolders[segment] != m_segmentFolders[segment - 1])
            syncFolderOf(getSegmentName(segment));
    }
    publishLastSegment(lastName);
    syncFolderOf(lastName);
    m_published = true;
    m_fileName = lastName;
    if (hasFlag(FLAG_REPLACE))
        removeOlderSegments(last);
}

/// The step that makes the set seen: a link where the name is free, a rename over the older set's last segment.
void ZipMultiStream::publishLastSegment(const VXString& lastName)
{
    const VXUINT32 last = m_segmentCount - 1;
    if (const auto unnamed = m_unnamed.find(last); unnamed != m_unnamed.end()) {
        const int error = unnamed->second.linkTo(vxNarrow(lastName));
        if (error == 0) {
            m_unnamed.erase(unnamed);
            setSegmentName(last, lastName);
            return;
        }
        // Someone has made a file of that name since.
        if (error != EEXIST)
            vxRaiseSystemError(lastName, error);
        if (!mayTakeName(m_segmentFolders[last], lastSegmentName(last)))
            vxRaiseFile(VX_E_FILE_EXISTS, lastName);
        takePrivateName(last);
    }
    giveFinalName(last, lastName);
}

/// The last segment's name may be taken only by a set that replaces the one of that name beside the archive.
bool ZipMultiStream::mayTakeName(const VXString& folder, const VXString& name) const
{
    return !exists(folder + name) || (hasFlag(FLAG_REPLACE) && folder == m_folder);
}

/// What is left of an older set of the same name that had more segments than this one.
void ZipMultiStream::removeOlderSegments(VXUINT32 from)
{
    for (VXUINT32 segment = from;; ++segment) {
        const VXString older = m_folder + m_baseName + segmentEnding(segment);
        if (!exists(older) || !m_fileSystem->deleteFile(older))
            return;
    }
}

/// What a segment gets of the set's status: only the first of a self-extractor may be run.
const VXStat& ZipMultiStream::statFor(bool executable)
{
    if (!executable && hasFlag(FLAG_SFX) && m_stat.has(VX_STAT_ATTRIBUTES))
        m_stat.setAttributes(m_stat.getAttributes() & ~vxAttributesOfMode(S_IXUSR | S_IXGRP | S_IXOTH));
    return m_stat;
}

void ZipMultiStream::applyStat(VXCSTR fileName, bool executable)
{
    if (hasFlag(FLAG_USE_STAT))
        m_fileSystem->setFileStat(fileName, statFor(executable), 0);
}

void ZipMultiStream::applyStat(FileStream& file, bool executable)
{
    if (hasFlag(FLAG_USE_STAT))
        file.setFileStat(statFor(executable), 0);
}

bool ZipMultiStream::isWritten(VXUINT32 segment) const
{
    return getSegmentName(segment) || m_unnamed.contains(segment);
}

/// Keeps a segment that has no name open beyond its stream. Where the system has no descriptor to spare, the segment
/// takes a private name at once, as it has on a file system that cannot make a file without one.
void ZipMultiStream::keepUnnamed(VXUINT32 segment, FileStream& file)
{
    if (const NamelessFile* nameless = file.nameless()) {
        if (std::optional<NamelessFile> kept = nameless->duplicate()) {
            m_unnamed.try_emplace(segment, std::move(*kept));
            return;
        }
        file.takeName();
        m_fileName = file.getFileName();
    }
    setSegmentName(segment, file.getFileName());
}

VXStreamPtr ZipMultiStream::createFile()
{
    VXUINT32 status = VX_S_OK;
    return vxCreateFileStream(m_fileName, VX_OPEN_FOR_READ_WRITE, VX_SHARE_NONE, VX_CREATE_NEW | VX_CREATE_PATH,
                              &status, hasFlag(FLAG_USE_STAT) ? &m_stat : nullptr);
}

/// A file of a private name in `folder`, which no other program takes for a segment.
VXStreamPtr ZipMultiStream::createHiddenFile(const VXString& folder)
{
    VXUINT32 status = VX_S_OK;
    VXStreamPtr file = FileStream::createNamelessSibling(folder + m_leafName, &status);
    if (!file && (status == VX_E_FILE_PATH_NOT_FOUND || status == VX_E_FILE_NOT_FOUND) &&
        g_pFileSystem->createFolder(folder))
        file = FileStream::createNamelessSibling(folder + m_leafName, &status);
    if (!file)
        return {};
    // A private file starts readable by its owner alone; a segment gets the mode that a new file gets.
    VXStat mode(nullptr, VX_STAT_NONE);
    mode.setAttributes(vxAttributesOfMode(DEFFILEMODE & ~FileSystem::getCreationMask()));
    vx_qi<FileStream>(file)->setFileStat(mode, VX_SET_STAT_IGNORE_UMASK);
    return file;
}

VXStreamPtr ZipMultiStream::createSplitSegment(VXUINT32 segment)
{
    finishSegment(segment);

    // Nobody knows yet whether this segment is the last, so its folder must have room for the last one's name.
    const VXString name = lastSegmentName(segment);
    VXString folder = m_folder;
    do {
        if (!mayTakeName(folder, name))
            continue;
        const VXStreamPtr file = createHiddenFile(folder);
        if (!file)
            continue;
        m_fileName = vx_qi<VXFileStream>(file)->getFileName();
        ScopeExit removeUnusable([this] {
            if (!m_fileName.isEmpty())
                m_fileSystem->deleteFile(m_fileName);
        });
        if (hasSomeRoom(*file)) {
            removeUnusable.dismiss();
            keepUnnamed(segment, *vx_qi<FileStream>(file));
            m_segmentFolders.resize(segment + 1);
            m_segmentFolders[segment] = folder;
            return file;
        }
    } while (askForFolder(segment, false, folder));
    return nullptr;
}

VXStreamPtr ZipMultiStream::createSpanSegment(VXUINT32 segment)
{
    VX_RAISE_IF(m_fileSystem->getDriveType(m_folder) != VX_DRIVE_REMOVABLE, VX_E_INVALID_PARAMETER,
                "type != VX_DRIVE_REMOVABLE");
    VXStat previous(nullptr, VX_STAT_NONE);
    if (segment > 0) {
        finishSegment(segment);
        if (segment == 1)
            m_fileSystem->setVolumeLabel(m_folder, volumeLabel(0));
        applyStat(m_fileName, true);
        m_fileSystem->getFileStat(previous, m_fileName);
    }

    const CheckFormat check(*m_fileSystem, m_pContext, getListener(), m_pArchive,
                            m_pOptions ? m_pOptions->getFormatOption() : VX_DISK_FMT_NONE);
    // The volume that is still in the drive is not checked: while it holds the previous segment, the name is taken.
    bool isFresh = segment == 0;
    for (VXString folder = m_folder;; moveToFolder(folder), isFresh = true) {
        if (!isFresh || check.doCheck(m_folder, m_fileName, m_overwriteAll, previous.getModifyDate())) {
            if (isFresh)
                m_fileSystem->deleteFile(m_fileName);
            if (VXStreamPtr file = createFile()) {
                if (segment > 0)
                    m_fileSystem->setVolumeLabel(m_folder, volumeLabel(segment));
                return file;
            }
        }
        if (!askForFolder(segment, true, folder))
            return nullptr;
    }
}
