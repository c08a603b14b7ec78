/*
 * Records for each extracted item the path and the file system's identity of its file, and gives
 * the path back only while that same file is there. Requests that share a context share one map
 * per archive, so a later one can link to files of an earlier one.
 */
#include "engine/extract/LinkNodeMap.h"

#include "fs/FileSystem.h"

#include <Arcavel/VXArchiveContext.h>

#include <sys/stat.h>

namespace {

constexpr VXCSTR kObjectName = L"LinkExtractMap";

} // namespace

VXPtr<LinkNodeMap> LinkNodeMap::of(VXArchiveContext* context, VXArchiveRootFolder* archive)
{
    if (!context)
        return vxMake<LinkNodeMap>();
    VXPtr<LinkNodeMap> map = vx_qi<LinkNodeMap>(context->getArchiveObject(archive, kObjectName));
    if (!map) {
        map = vxMake<LinkNodeMap>();
        context->setArchiveObject(archive, kObjectName, map);
    }
    return map;
}

void LinkNodeMap::add(VXArchiveItem* item, VXCSTR path)
{
    // The file must already be at its path, as its identity is read from there; if that fails,
    // nothing is noted. A repeated item takes the newer path.
    if (const auto identity = FileSystem::getFileIdentity(path, FileSystem::Links::keep))
        m_nodes.insert_or_assign(item, Node{item, path, *identity});
}

VXString LinkNodeMap::find(const VXArchiveItem* item) const
{
    const auto found = m_nodes.find(item);
    if (found == m_nodes.end())
        return {};

    // The identity alone would not do: a symbolic link that replaces a file may get its inode number.
    const Node& node = found->second;
    VXUINT32 attributes = 0;
    const bool unchanged = g_pFileSystem->getFileAttributes(attributes, node.path) &&
                           !S_ISLNK(vxModeOfAttributes(attributes)) &&
                           FileSystem::getFileIdentity(node.path, FileSystem::Links::keep) == node.identity;
    return unchanged ? node.path : VXString();
}
