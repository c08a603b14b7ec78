/*
 * Collects the identities of the files that make up an archive and compares other files with them,
 * so that a file is recognised through a different path or link. Names are resolved when they are
 * added: a file put under the same name later has another identity and is not recognised.
 */
#include "engine/ArchiveFiles.h"

#include "fs/FileSystem.h"

#include <Arcavel/VXArchiveFolder.h>
#include <Arcavel/VXFileException.h>
#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXMultiStream.h>

#include <algorithm>

ArchiveFiles::ArchiveFiles(VXArchiveRootFolder* archive)
{
    VXStat stat(nullptr, VX_STAT_NAME);
    archive->getStat(&stat);
    if (stat.has(VX_STAT_NAME))
        add(stat.getName());
    addFileOf(archive);
    if (const auto* segments = vx_qi<VXMultiStream>(archive)) {
        for (VXUINT32 segment = 0; segment < archive->getSegmentCount(); ++segment)
            add(segments->getSegmentName(segment));
    }
}

void ArchiveFiles::add(VXCSTR name)
{
    // A null name, or one for which no identity can be found, adds nothing.
    if (const auto identity = name ? FileSystem::getFileIdentity(name, FileSystem::Links::follow) : std::nullopt)
        m_files.push_back(*identity);
}

void ArchiveFiles::addFileOf(VXObject* stream)
{
    // The identity comes from the open stream, so it holds even if the name has since passed to
    // another file.
    if (auto* file = vx_qi<VXExtraStat>(stream)) {
        VXExtraStat::Info info;
        file->getExtraStat(nullptr, &info);
        m_files.push_back(info.identity());
    }
}

bool ArchiveFiles::contains(VXFileIdentity file) const
{
    return std::ranges::find(m_files, file) != m_files.end();
}

bool ArchiveFiles::containsTarget(VXCSTR name) const
{
    // An empty set can match nothing, so the file system is not asked.
    const auto identity = m_files.empty() ? std::nullopt : FileSystem::getFileIdentity(name, FileSystem::Links::follow);
    return identity && contains(*identity);
}

bool ArchiveFiles::containsEntry(VXCSTR name) const
{
    const auto identity = m_files.empty() ? std::nullopt : FileSystem::getFileIdentity(name, FileSystem::Links::keep);
    return identity && contains(*identity);
}

void vxSyncFile(VXCSTR name)
{
    const VXStreamPtr file = vxCreateFileStream(name, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING);
    vx_qi<VXFileStream>(file)->sync();
}

void vxSyncFolderOf(VXCSTR name)
{
    if (!FileSystem::syncParentFolder(name))
        vxRaiseFile(VX_E_FILE_CANNOT_WRITE, name);
}
