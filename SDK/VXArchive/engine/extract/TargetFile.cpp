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

#include <atomic>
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

/// Up to this size the data are held in memory until their item has passed, and written at once only then.
constexpr VXUINT64 kHeldSize = 64 * 1024;

/// How many new names beside a file are tried, should others take them first.
constexpr int kAttemptsBeside = 100;

/// Where the disk has no room for a second copy of the file, beside the one that is there.
bool lacksRoom(VXUINT32 status)
{
    return status == VX_E_FILE_DISK_FULL || status == VX_E_FILE_QUOTA;
}

bool lacksRoomErrno(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

/// What a file takes on the disk, and so gives back when it goes.
VXUINT64 bytesOf(const struct stat& file)
{
    constexpr VXUINT64 kBlockUnit = 512;
    return static_cast<VXUINT64>(file.st_blocks) * kBlockUnit;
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
    // What runs killed while they wrote a file for this name left goes now, whatever its size.
    m_destination.removeLeftoversOf(path);
    const bool mayGiveName = m_destination.mayGiveName(path, existing);
    if (stat.has(VX_STAT_SIZE) && stat.getSize() <= kHeldSize) {
        holdData(name, existing, mayGiveName, stat.getSize());
        return VX_S_OK;
    }
    if (!mayGiveName)
        return openCopy(name, stat.has(VX_STAT_SIZE) ? stat.getSize() : 0, bytesOf(existing));
    if (m_destination.hasRoomFor(path, stat.getSize())) {
        if (const VXUINT32 status = openBeside(name, true); !lacksRoom(status))
            return status;
    }
    return giveUpOld(name, stat, bytesOf(existing));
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
        if (bringsData(stat)) {
            m_destination.removeLeftoversOf(path);
            if (m_destination.hasRoomFor(path, stat.getSize())) {
                if (const VXUINT32 status = openBeside(name, S_ISREG(existing.st_mode)); !lacksRoom(status))
                    return status;
            }
            return giveUpOld(name, stat, S_ISREG(existing.st_mode) && existing.st_nlink == 1 ? bytesOf(existing) : 0);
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

/// Where there is no room for the new file beside the old one, the old one goes first, but only where the new one fits
/// in its place; otherwise nothing is touched. Neither can be told of data of a size that is not known.
VXUINT32 TargetFile::giveUpOld(VXCSTR name, const VXStat& stat, VXUINT64 oldBytes)
{
    if (!stat.has(VX_STAT_SIZE) || !m_destination.fitsInPlaceOf(vxNarrow(name), stat.getSize(), oldBytes))
        return VX_E_FILE_DISK_FULL;
    m_gaveUpOld = true;
    remove(name);
    const VXUINT32 status = open(name, stat, VX_CREATE_NEW);
    return status == VX_E_FILE_EXISTS ? VX_E_FILE_ACCESS_DENIED : status;
}

/// A copy in the temporary folder of `size` bytes, for a file of `oldBytes` that no other may take the name of. The
/// file takes the data only once they are whole, so there must be room for them first in the folder, then in the file.
VXUINT32 TargetFile::openCopy(VXCSTR name, VXUINT64 size, VXUINT64 oldBytes)
{
    if (!m_destination.fitsInPlaceOf(vxNarrow(name), size, oldBytes))
        return VX_E_FILE_DISK_FULL;
    // What the folder raises from here on is its own failure, which the item's report names.
    g_pFileSystem->getTempPath(m_refusedTempFolder);
    VXUINT64 free = 0;
    g_pFileSystem->getFreeSpace(m_refusedTempFolder, free);
    if (size > free)
        vxRaiseFile(VX_E_FILE_DISK_FULL, m_refusedTempFolder);
    VXUINT32 status = VX_S_OK;
    const VXStreamPtr stream = FileStream::createTemp(m_refusedTempFolder, &status);
    if (!stream && lacksRoom(status))
        vxRaiseFile(status, m_refusedTempFolder);
    m_refusedTempFolder = VXString();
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
    m_oldBytes = bytesOf(existing);
    m_ownsOld = existing.st_uid == effectiveUser() || effectiveUser() == 0;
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
    // Data that grew past their size fit nowhere that can be told, so the old file is never given up for them.
    const std::string path = vxNarrow(m_name);
    VXUINT32 status = VX_E_FILE_DISK_FULL;
    if (!m_mayGiveName)
        status = openCopy(m_name, m_heldSize, m_oldBytes);
    else if (m_destination.hasRoomFor(path, m_heldSize))
        status = openBeside(m_name, true);
    if (status != VX_S_OK || !m_spilled)
        vxRaiseFile(status != VX_S_OK ? status : VX_E_FILE_ERROR, m_name);
    return m_spilled;
}

/// Writes the held data, with `stat` unless that is null: into a new file that takes the name where the name may be
/// given, else into the file of the name. False where that file cannot be written while it can be replaced, as a
/// program that runs from it allows: the data have spilled then.
bool TargetFile::writeHeld(const VXStat* stat)
{
    if (m_mayGiveName && writeHeldBeside(stat))
        return true;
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
    // Another user's file keeps the status that it has; only its data are the item's.
    if (stat && m_ownsOld) {
        // Asking for the permissions that the file has already would cost the file system a journalled update. Set-ID
        // bits are another matter: the system clears them as the file is written.
        VXStat wanted(*stat);
        if (wanted.has(VX_STAT_ATTRIBUTES) && (wanted.getMode() & ALLPERMS) == m_heldMode &&
            (m_heldMode & (S_ISUID | S_ISGID)) == 0)
            wanted.setUsageMask(0, VX_STAT_ATTRIBUTES);
        m_modeNotKept = StatusTarget(file.get(), m_name).apply(wanted, VX_SET_STAT_IGNORE_UMASK);
    }
    if (::close(file.release()) != 0)
        vxRaiseSystemError(m_name, errno);
    return true;
}

namespace {

/// Gives `name` to the file `beside`: an exchange of the two names, after which the old file goes, or where the file
/// system has no exchange, a rename over it. An exchange leaves the system to write the new data when it will, where
/// a rename over a file makes some systems (ext4) write them at once, at a cost that small files feel most. The errno
/// of a failure: ENOENT where `beside` has gone, as a run that took it for a leftover removes it.
int giveNameTo(const std::string& beside, const std::string& name)
{
    static std::atomic<bool> s_noExchange = false;
    if (!s_noExchange) {
        if (renameat2(AT_FDCWD, beside.c_str(), AT_FDCWD, name.c_str(), RENAME_EXCHANGE) == 0) {
            unlink(beside.c_str());
            return 0;
        }
        const int error = errno;
        struct stat status {};
        if (error == ENOENT && lstat(beside.c_str(), &status) != 0)
            return ENOENT;
        if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP && error != ENOENT)
            return error;
        // The name itself has gone, which only a rename gives, or the system knows no exchange.
        if (error != ENOENT)
            s_noExchange = true;
    }
    return ::rename(beside.c_str(), name.c_str()) == 0 ? 0 : errno;
}

} // namespace

/// The held data become a new file beside the old one, which takes the name only once it is whole: whoever has the old
/// file open, or runs it, keeps its data, and a kill leaves one file or the other under the name. False where another
/// file is mounted on the name, which keeps its file.
bool TargetFile::writeHeldBeside(const VXStat* stat)
{
    m_discard = false;
    const std::string name = vxNarrow(m_name);
    for (int attempt = 0; attempt < kAttemptsBeside; ++attempt) {
        const std::string beside = SiblingName::make(name);
        int error = 0;
        try {
            error = writeHeldInto(beside, stat);
        } catch (...) {
            unlink(beside.c_str());
            throw;
        }
        if (error == EEXIST)
            continue;
        if (error != 0) {
            unlink(beside.c_str());
            if (lacksRoomErrno(error) && writeHeldInPlace(stat))
                return true;
            vxRaiseSystemError(m_name, error);
        }
        error = giveNameTo(beside, name);
        if (error == ENOENT)
            continue;
        if (error != 0)
            unlink(beside.c_str());
        if (error == EBUSY)
            return false;
        if (error != 0)
            vxRaiseSystemError(m_name, error);
        return true;
    }
    vxRaiseSystemError(m_name, EEXIST);
}

/// Where there is no room for the new file beside the old one, but it fits in the old one's place: the old one goes
/// first. False, with nothing touched, where it does not fit.
bool TargetFile::writeHeldInPlace(const VXStat* stat)
{
    const std::string name = vxNarrow(m_name);
    if (!m_destination.fitsInPlaceOf(name, m_held->data().size(), m_oldBytes))
        return false;
    m_gaveUpOld = true;
    remove(m_name);
    if (const int error = writeHeldInto(name, stat); error != 0) {
        unlink(name.c_str());
        vxRaiseSystemError(m_name, error);
    }
    return true;
}

/// Creates the file `path`, which must not be there, with the held data and `stat`, or the permissions of a new file.
/// The errno of a failure to create or fill it, which leaves what came of it; what the status meets is raised.
int TargetFile::writeHeldInto(const std::string& path, const VXStat* stat)
{
    // Made as the item asks, so that its permissions most likely need no change, but without set-ID bits until the
    // data are whole.
    const mode_t mode = stat && stat->has(VX_STAT_ATTRIBUTES) ? stat->getMode() & ACCESSPERMS : DEFFILEMODE;
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
    if (!file)
        return errno;
    const std::vector<char>& data = m_held->data();
    if (const int error = writeAll(file.get(), data.data(), data.size()); error != 0)
        return error;
    if (stat) {
        StatusTarget target(file.get(), m_name);
        target.noteCreationMode(mode);
        m_modeNotKept = target.apply(*stat, VX_SET_STAT_IGNORE_UMASK);
    }
    return ::close(file.release()) == 0 ? 0 : errno;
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
