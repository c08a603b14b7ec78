#include "engine/extract/TargetFile.h"

#include "engine/SpecialFile.h"
#include "engine/extract/Destination.h"
#include "engine/extract/HeldStream.h"
#include "fs/Descriptor.h"
#include "fs/FileStatus.h"
#include "fs/FileStream.h"
#include "fs/FileSystem.h"
#include "fs/SiblingName.h"

#include <Arcavel/VXFileException.h>
#include <Arcavel/VXStat.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isHardLink(const VXStat& stat)
{
    return S_ISREG(stat.getMode()) && stat.has(VX_STAT_LINK_NAME);
}

/// Whether the item brings data of its own, which it may fail to bring whole. A link or node is made whole at once.
bool bringsData(const VXStat& stat)
{
    return !isHardLink(stat) && !S_ISLNK(stat.getMode()) && !vxIsSpecialFile(stat);
}

/// Up to this size a file of one's own is written into once its item has passed, and not replaced.
constexpr VXUINT64 kHeldSize = 64 * 1024;

/// Where the disk has no room for a second copy of the file, beside the one that is there.
bool lacksRoom(VXUINT32 status)
{
    return status == VX_E_FILE_DISK_FULL || status == VX_E_FILE_QUOTA;
}

uid_t effectiveUser()
{
    static const uid_t s_user = geteuid();
    return s_user;
}

/// Writes all of `size` bytes, through interruptions and short writes; the errno of a failure, or 0.
int writeAll(int descriptor, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

} // namespace

TargetFile::~TargetFile()
{
    const bool takesPlace = takesPlaceLater();
    if (m_beside && m_discard)
        m_beside->discard();
    if (m_copy && m_discard)
        m_copy->discard();
    m_held = nullptr;
    m_stream.release();
    m_spilled.release();
    if (m_discard && !takesPlace)
        remove(m_name);
}

VXUINT32 TargetFile::create(VXCSTR name, const VXStat& stat)
{
    m_destination.checkParent(name);
    return open(name, stat, VX_CREATE_NEW);
}

VXUINT32 TargetFile::overwrite(VXCSTR name, const VXStat& stat)
{
    m_destination.checkParent(name);
    const std::string path = vxNarrow(name);
    struct stat existing {};
    const bool found = lstat(path.c_str(), &existing) == 0;
    if (found && m_destination.isArchiveFile(identityOf(existing)))
        vxRaiseFile(VX_E_FILE_ACCESS_DENIED, name);

    // A file with other names keeps its data for them: only this name takes the new ones.
    if (!found || !S_ISREG(existing.st_mode) || existing.st_nlink != 1)
        return replace(name, stat);
    // What this user may not write is not replaced unasked, as it would be if it were opened to be written.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return vxLookupError(errno);
    if (!bringsData(stat))
        return open(name, stat, VX_CREATE_ALWAYS);
    const bool mayGiveName = m_destination.mayGiveName(path, existing);
    if (stat.has(VX_STAT_SIZE) && stat.getSize() <= kHeldSize &&
        (existing.st_uid == effectiveUser() || effectiveUser() == 0)) {
        holdData(name, existing, mayGiveName, stat.getSize());
        return VX_S_OK;
    }
    if (!mayGiveName) {
        const VXUINT32 status = openCopy(name);
        if (!lacksRoom(status))
            return status;
    } else if (m_destination.hasRoomFor(path, stat.getSize())) {
        const VXUINT32 status = openBeside(name, true);
        if (!lacksRoom(status))
            return status;
    }
    // Where there is no room for both, the file makes room for its new data itself, as it would without a copy.
    return open(name, stat, VX_CREATE_ALWAYS);
}

VXUINT32 TargetFile::replace(VXCSTR name, const VXStat& stat)
{
    m_destination.checkParent(name);
    if (g_pFileSystem->isFolder(name))
        return VX_E_FILE_IS_DIRECTORY;
    // The name may be the very file that is to be linked to. The file system tells, and otherwise removes it.
    if (isHardLink(stat)) {
        m_destination.noteRemoved();
        return open(name, stat, VX_CREATE_ALWAYS);
    }
    const std::string path = vxNarrow(name);
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0) {
        // What this user may not remove is never tried.
        if (!m_destination.mayGiveName(path, existing))
            return VX_E_FILE_ACCESS_DENIED;
        if (bringsData(stat) && m_destination.hasRoomFor(path, stat.getSize())) {
            if (const VXUINT32 status = openBeside(name, S_ISREG(existing.st_mode)); !lacksRoom(status))
                return status;
        }
    }
    remove(name);
    const VXUINT32 status = open(name, stat, VX_CREATE_NEW);
    return status == VX_E_FILE_EXISTS ? VX_E_FILE_ACCESS_DENIED : status;
}

bool TargetFile::openSpecial(VXCSTR name)
{
    VXStat existing;
    if (!g_pFileSystem->getFileStat(existing, name) || !vxIsSpecialFile(existing))
        return false;
    m_destination.checkParent(name);
    // The archive must choose neither the device nor the way to it.
    VXString resolved;
    g_pFileSystem->getFullPath(resolved, name);
    if (m_destination.wasExtracted(name) || m_destination.wasExtracted(resolved))
        return false;
    m_destination.checkFolder(name);

    if (const VXUINT32 status = vxOpenSpecialFile(m_stream, name, existing, VX_OPEN_FOR_WRITE); status != VX_S_OK)
        vxRaiseFile(status, name);
    m_kind = Kind::borrowed;
    return true;
}

bool TargetFile::takesPlaceLater() const
{
    return m_beside != nullptr || m_copy != nullptr || (m_held && !m_held->spilled());
}

void TargetFile::commit(const VXStat* stat)
{
    m_modeNotKept.reset();
    const bool applyStat = stat && isOwn();
    if (m_held && !m_held->spilled() && writeHeld(applyStat ? stat : nullptr))
        return;
    if (m_copy) {
        copyInto(applyStat ? stat : nullptr);
        return;
    }
    auto* file = vx_qi<FileStream>(fileSlot());
    const bool byDescriptor = applyStat && file && file->isOpen();
    if (byDescriptor)
        m_modeNotKept = file->setFileStat(*stat, VX_SET_STAT_IGNORE_UMASK);
    m_committing = applyStat ? stat : nullptr;
    if (m_beside)
        takePlace();
    else if (fileSlot())
        fileSlot()->close();
    if (applyStat && !byDescriptor)
        m_modeNotKept = g_pFileSystem->applyFileStat(m_name, *stat, VX_SET_STAT_IGNORE_UMASK | VX_SET_STAT_NO_FOLLOW);
    m_discard = false;
}

VXUINT32 TargetFile::open(VXCSTR name, const VXStat& stat, VXUINT32 disposition)
{
    VXUINT32 status = VX_S_OK;
    const VXStreamPtr stream = vxCreateFileStream(name, VX_OPEN_FOR_READ_WRITE, VX_SHARE_NONE,
                                                  disposition | VX_CREATE_PATH | VX_CREATE_NO_FOLLOW, &status, &stat);
    if (!stream)
        return status;
    if (stream->isOpen())
        m_stream = stream;
    else if (!isHardLink(stat))
        m_destination.noteExtracted(name);
    m_name = name;
    m_kind = Kind::created;
    m_discard = true;
    return VX_S_OK;
}

/// The file has no name, or one of its own beside the target's, until it takes the target's.
VXUINT32 TargetFile::openBeside(VXCSTR name, bool replacesFile)
{
    VXUINT32 status = VX_S_OK;
    const VXStreamPtr stream = FileStream::createReplacement(name, &status);
    if (!stream)
        return status;
    // From here on, whatever fails takes the file away again.
    m_beside = vx_qi<FileStream>(stream);
    m_replacesFile = replacesFile;
    fileSlot() = stream;
    m_name = name;
    m_kind = Kind::created;
    m_discard = true;
    // What runs killed while they wrote beside the file left goes with the file that this one is to replace.
    m_destination.removeLeftoversOf(vxNarrow(name));
    if (const NamelessFile* nameless = m_beside->nameless()) {
        m_unnamed = nameless->duplicate();
        if (!m_unnamed)
            vxRaiseSystemError(name, errno);
        return VX_S_OK;
    }
    // It was made for its owner alone; it has the permissions of a new file, unless the item's status gives others.
    VXStat permissions;
    permissions.setUsageMask(VX_STAT_NONE);
    permissions.setAttributes(vxAttributesOfMode(S_IFREG | DEFFILEMODE));
    m_beside->setFileStat(permissions, 0);
    return VX_S_OK;
}

/// A copy in the temporary folder, for a file that no other may take the name of.
VXUINT32 TargetFile::openCopy(VXCSTR name)
{
    VXString folder;
    g_pFileSystem->getTempPath(folder);
    VXUINT32 status = VX_S_OK;
    const VXStreamPtr stream = FileStream::createTemp(folder, &status);
    if (!stream)
        return status;
    m_copy = vx_qi<FileStream>(stream);
    fileSlot() = stream;
    m_name = name;
    m_kind = Kind::created;
    m_discard = true;
    return VX_S_OK;
}

/// Whatever keeps the file from the name is raised, naming the target, and leaves what is there as it was.
void TargetFile::takePlace()
{
    FileStream& file = *std::exchange(m_beside, nullptr);
    m_discard = false;
    std::string beside = m_unnamed ? std::string() : vxNarrow(file.getFileName());
    try {
        file.close();
        if (m_unnamed) {
            // Held before it has a name, so that no other run takes it for what a killed run left.
            if (!SiblingName::hold(m_unnamed->descriptor()))
                vxRaiseSystemError(m_name, errno);
            if (const int error = m_unnamed->linkBeside(vxNarrow(m_name), beside); error != 0) {
                beside.clear();
                vxRaiseSystemError(m_name, error);
            }
        }
        if (!renameOver(beside)) {
            // A name that another file is mounted on keeps its file, which takes the checked data instead.
            const Descriptor opened(m_unnamed ? -1 : ::open(beside.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            const int source = m_unnamed ? m_unnamed->descriptor() : opened.get();
            if (source < 0)
                vxRaiseSystemError(m_name, errno);
            copyData(source, m_committing);
            unlink(beside.c_str());
        }
    } catch (...) {
        file.discard();
        if (!beside.empty())
            unlink(beside.c_str());
        m_unnamed.reset();
        throw;
    }
    m_unnamed.reset();
}

/// The new file takes the name, and the old one goes with it. A rename over the old file is what makes some file
/// systems (ext4) write the new file's data at once, so that a crash soon after leaves either file whole, never one
/// that lost its data; an exchange of the names would not.
bool TargetFile::renameOver(const std::string& beside)
{
    if (::rename(beside.c_str(), vxNarrow(m_name).c_str()) != 0) {
        if (errno == EBUSY)
            return false;
        vxRaiseSystemError(m_name, errno);
    }
    noteReplaced();
    return true;
}

void TargetFile::noteReplaced()
{
    // Only what was not a file, such as a link, may have been on the way to another name.
    if (!m_replacesFile)
        m_destination.noteRemoved();
}

/// The copy's data go into the file of the name, which keeps its owner; the copy goes whatever becomes of them.
void TargetFile::copyInto(const VXStat* stat)
{
    FileStream& copy = *std::exchange(m_copy, nullptr);
    m_discard = false;
    struct Discard {
        FileStream& copy;
        ~Discard() { copy.discard(); }
    } discard{copy};
    copy.flush();
    copyData(copy.descriptor(), stat);
}

/// Writes what the open file `source` holds into the file of the name, which keeps its owner.
void TargetFile::copyData(int source, const VXStat* stat)
{
    Descriptor file(::open(vxNarrow(m_name).c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file || fstat(file.get(), &status) != 0)
        vxRaiseSystemError(m_name, errno);
    if (!S_ISREG(status.st_mode))
        vxRaiseFile(VX_E_FILE_ACCESS_DENIED, m_name);
    if (ftruncate(file.get(), 0) != 0)
        vxRaiseSystemError(m_name, errno);
    constexpr std::size_t kStep = 256 * 1024;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kStep);
    for (off_t at = 0;;) {
        const ssize_t got = pread(source, buffer.get(), kStep, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            vxRaiseSystemError(VXString(NamelessFile::pathOf(source)), errno);
        if (got == 0)
            break;
        if (const int error = writeAll(file.get(), buffer.get(), static_cast<std::size_t>(got)); error != 0)
            vxRaiseSystemError(m_name, error);
        at += got;
    }
    // Another user's file keeps the status that it has; only its data are the item's.
    if (stat && (status.st_uid == effectiveUser() || effectiveUser() == 0))
        m_modeNotKept = StatusTarget(file.get(), m_name).apply(*stat, VX_SET_STAT_IGNORE_UMASK);
    if (::close(file.release()) != 0)
        vxRaiseSystemError(m_name, errno);
}

/// The data of a small file wait in memory for the item to pass, for the file of the name, or, should they grow too
/// large, for a file that they spill into.
void TargetFile::holdData(VXCSTR name, const struct stat& existing, bool mayGiveName, VXUINT64 size)
{
    const auto held = vxMake<HeldStream>(static_cast<VXUINT32>(kHeldSize), [this] { return spillHeld(); });
    m_held = held;
    m_stream = held;
    m_heldMode = existing.st_mode & ALLPERMS;
    m_mayGiveName = mayGiveName;
    m_heldSize = size;
    m_name = name;
    m_kind = Kind::created;
    m_discard = true;
}

VXStreamPtr TargetFile::spillHeld()
{
    const std::string path = vxNarrow(m_name);
    VXUINT32 status = VX_E_FILE_DISK_FULL;
    if (!m_mayGiveName)
        status = openCopy(m_name);
    else if (m_destination.hasRoomFor(path, m_heldSize))
        status = openBeside(m_name, true);
    if (lacksRoom(status)) {
        // As where there is no room for a larger file beside the old one.
        status = VX_S_OK;
        m_spilled = vxCreateFileStream(m_name, VX_OPEN_FOR_READ_WRITE, VX_SHARE_NONE,
                                       VX_CREATE_ALWAYS | VX_CREATE_NO_FOLLOW, &status);
    }
    if (status != VX_S_OK || !m_spilled)
        vxRaiseFile(status != VX_S_OK ? status : VX_E_FILE_ERROR, m_name);
    return m_spilled;
}

/// Writes the held data into the file of the name, with `stat` unless that is null. False where the file cannot be
/// written while it can be replaced, as a program that runs from it allows: the data have spilled then.
bool TargetFile::writeHeld(const VXStat* stat)
{
    const std::string name = vxNarrow(m_name);
    Descriptor file(::open(name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file && errno == ETXTBSY) {
        m_held->spillNow();
        return false;
    }
    m_discard = false;
    if (!file)
        vxRaiseSystemError(m_name, errno);
    const std::vector<char>& data = m_held->data();
    if (const int error = writeAll(file.get(), data.data(), data.size()); error != 0)
        vxRaiseSystemError(m_name, error);
    if (stat) {
        // Asking for the permissions that the file has already would cost the file system a journalled update.
        VXStat wanted(*stat);
        if (wanted.has(VX_STAT_ATTRIBUTES) && (wanted.getMode() & ALLPERMS) == m_heldMode)
            wanted.setUsageMask(0, VX_STAT_ATTRIBUTES);
        m_modeNotKept = StatusTarget(file.get(), m_name).apply(wanted, VX_SET_STAT_IGNORE_UMASK);
    }
    if (::close(file.release()) != 0)
        vxRaiseSystemError(m_name, errno);
    return true;
}

bool TargetFile::keep()
{
    m_discard = false;
    if (!takesPlaceLater())
        return true;
    try {
        if (m_held && !m_held->spilled() && writeHeld(nullptr))
            return true;
        if (!takesPlaceLater())
            return true;
        if (m_copy)
            copyInto(nullptr);
        else
            takePlace();
        return true;
    } catch (const VXException&) {
        // What was there stays, and the item has its failure already.
        return false;
    }
}

void TargetFile::remove(VXCSTR name)
{
    m_destination.noteRemoved();
    g_pFileSystem->deleteFile(name);
}
