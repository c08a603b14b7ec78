#include "engine/extract/TargetFile.h"

#include "engine/SpecialFile.h"
#include "engine/extract/Destination.h"
#include "fs/FileStream.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXFileException.h>
#include <Arcavel/VXStat.h>

#include <cerrno>
#include <cstdio>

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

/// Whether this user may give the name of `existing` to another file: its folder may be written, and in a sticky
/// folder the file or the folder is the user's.
bool mayGiveName(const std::string& name, const struct stat& existing)
{
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    struct stat status {};
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 || stat(folder.c_str(), &status) != 0)
        return false;
    const uid_t user = geteuid();
    return !(status.st_mode & S_ISVTX) || user == 0 || existing.st_uid == user || status.st_uid == user;
}

} // namespace

TargetFile::~TargetFile()
{
    if (m_beside && m_discard)
        m_beside->discard();
    m_stream.release();
    if (m_discard && !m_beside)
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
    if (m_destination.isArchiveFile(name))
        vxRaiseFile(VX_E_FILE_ACCESS_DENIED, name);

    // A file with other names keeps its data for them: only this name takes the new ones.
    const std::string path = vxNarrow(name);
    struct stat existing {};
    if (lstat(path.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode) || existing.st_nlink != 1)
        return replace(name, stat);
    // What this user may not write is not replaced unasked, as it would be if it were opened to be written.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return vxLookupError(errno);
    if (bringsData(stat) && mayGiveName(path, existing))
        return openBeside(name);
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
    if (bringsData(stat) && lstat(path.c_str(), &existing) == 0 && mayGiveName(path, existing))
        return openBeside(name);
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

void TargetFile::commit(const VXStat* stat)
{
    auto* file = vx_qi<FileStream>(m_stream);
    const bool applyStat = stat && isOwn();
    const bool byDescriptor = applyStat && file && file->isOpen();
    if (byDescriptor)
        file->setFileStat(*stat, VX_SET_STAT_IGNORE_UMASK);
    if (m_beside)
        takePlace();
    else if (m_stream)
        m_stream->close();
    if (applyStat && !byDescriptor)
        g_pFileSystem->setFileStat(m_name, *stat, VX_SET_STAT_IGNORE_UMASK | VX_SET_STAT_NO_FOLLOW);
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
VXUINT32 TargetFile::openBeside(VXCSTR name)
{
    VXUINT32 status = VX_S_OK;
    const VXStreamPtr stream = FileStream::createNamelessSibling(name, &status, FileStream::Writeback::left);
    if (!stream)
        return status;
    m_beside = vx_qi<FileStream>(stream);
    if (const NamelessFile* nameless = m_beside->nameless()) {
        m_unnamed = nameless->duplicate();
        if (!m_unnamed)
            vxRaiseSystemError(name, errno);
    }
    // It is made for its owner alone: it has the permissions of a new file, unless the item's status gives others.
    VXStat permissions;
    permissions.setAttributes(vxAttributesOfMode(S_IFREG | DEFFILEMODE));
    m_beside->setFileStat(permissions, 0);
    m_stream = stream;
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
            if (const int error = m_unnamed->linkBeside(vxNarrow(m_name), beside); error != 0) {
                beside.clear();
                vxRaiseSystemError(m_name, error);
            }
        }
        if (::rename(beside.c_str(), vxNarrow(m_name).c_str()) != 0)
            vxRaiseSystemError(m_name, errno);
    } catch (...) {
        file.discard();
        if (!beside.empty())
            unlink(beside.c_str());
        m_unnamed.reset();
        throw;
    }
    m_unnamed.reset();
    m_destination.noteRemoved();
}

bool TargetFile::keep()
{
    m_discard = false;
    if (!m_beside)
        return true;
    try {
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
