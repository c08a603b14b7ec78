/*
 * Links an entry to a file on disk by its path, and opens the file anew for each stream that is
 * asked for. The path is stored as two packed parts, split after the last slash, and is joined
 * again whenever it is needed. Links made through one `LinkFolders` can share the folder part.
 */
#include "engine/link/DataLinkFile.h"

#include "engine/CreateArchive.h"

#include <Arcavel/VXFileStream.h>

VXDataLinkPtr vxCreateDataLinkFile(VXCSTR fileName)
{
    VX_RAISE_IF(!fileName, VX_E_INVALID_PARAMETER);
    return vxMake<DataLinkFile>(fileName, 0);
}

std::shared_ptr<const PackedText> LinkFolders::folderOf(std::wstring_view folder)
{
    // Only the latest folder is remembered, so sharing depends on order: `a/`, `a/`, `b/` makes
    // two texts, but `a/`, `b/`, `a/` makes three.
    if (!m_last || folder != m_lastPath) {
        m_lastPath = folder;
        m_last = std::make_shared<const PackedText>(folder);
    }
    return m_last;
}

void DataLinkFile::setFileName(VXCSTR fileName, LinkFolders* folders)
{
    const std::wstring_view path = fileName ? std::wstring_view(fileName) : std::wstring_view();
    const size_t separator = path.rfind(L'/');
    // The slash stays with the folder, so that plain joining restores the path: `a/b.txt` becomes
    // `a/` and `b.txt`, while `b.txt` has no folder.
    const size_t nameStart = separator == std::wstring_view::npos ? 0 : separator + 1;
    const std::wstring_view folder = path.substr(0, nameStart);
    m_folder = folder.empty() ? nullptr
               : folders      ? folders->folderOf(folder)
                              : std::make_shared<const PackedText>(folder);
    m_name = PackedText(path.substr(nameStart));
}

VXString DataLinkFile::getFileName() const
{
    VXString path;
    if (m_folder)
        m_folder->appendTo(path);
    m_name.appendTo(path);
    return path;
}

VXStreamPtr DataLinkFile::getStream(VXArchiveContext*, VXUINT32)
{
    const VXUINT32 share = m_flags & VX_ADD_SHARE_WRITE ? VX_SHARE_READ | VX_SHARE_WRITE : VX_SHARE_READ;
    return vxCreateFileStream(getFileName(), VX_OPEN_FOR_READ, share, VX_OPEN_EXISTING);
}

VXUINT32 DataLinkFile::processLinkEx(VXArchiveContext* context, CreateArchive* writer, VXStat& stat,
                                     VXArchiveFolder* folder, VXItemOptions* options, VXUINT32 state,
                                     VXArchiveItem** item)
{
    VX_RAISE_IF(!writer, VX_E_INVALID_PARAMETER);
    return vxGuardLinkWrite(item, [&](VXArchiveItem*& written) {
        return writer->performAddFile(context, stat, folder, getFileName(), options, state, &written);
    });
}
