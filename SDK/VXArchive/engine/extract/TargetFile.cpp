#include "engine/extract/TargetFile.h"

#include "engine/SpecialFile.h"
#include "engine/extract/Destination.h"
#include "fs/FileStream.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXFileException.h>
#include <Arcavel/VXStat.h>

#include <sys/stat.h>

namespace {

bool isHardLink(const VXStat& stat)
{
    return S_ISREG(stat.getMode()) && stat.has(VX_STAT_LINK_NAME);
}

} // namespace

TargetFile::~TargetFile()
{
    m_stream.release();
    if (m_discard)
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
    struct stat existing {};
    if (lstat(vxNarrow(name).c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_nlink == 1)
        return open(name, stat, VX_CREATE_ALWAYS);
    return replace(name, stat);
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
    if (m_stream)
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

void TargetFile::remove(VXCSTR name)
{
    m_destination.noteRemoved();
    g_pFileSystem->deleteFile(name);
}
