#include <Arcavel/VXFileWipe.h>

#include "core/ScopeExit.h"
#include "fs/FileSystem.h"
#include "fs/PathText.h"

#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXFileException.h>
#include <Arcavel/VXFileSearch.h>
#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXStat.h>

#include <algorithm>
#include <random>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr size_t kChunkSize = 32 * 1024;
constexpr VXUINT64 kProgressSteps = 1000;

/// The byte that each pass writes.
std::vector<VXBYTE> passesOf(VX_FILE_WIPE strength)
{
    const auto randomByte = [] { return static_cast<VXBYTE>(std::random_device()()); };
    switch (strength) {
    case VX_FILE_WIPE_NSA:
        return {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xF6};
    case VX_FILE_WIPE_DOD5220:
        return {0x00, 0xFF, randomByte()};
    default:
        return {randomByte()};
    }
}

/// The absolute name of the entry itself: links are resolved in every component but the last.
VXString locate(VXCSTR name)
{
    std::wstring path = name;
    dropTrailingSlashes(path);
    const std::wstring folder(folderPartOf(path));
    const std::wstring last = path.substr(folder.size());

    VXString located;
    if (last == L"." || last == L"..") {
        g_pFileSystem->getFullPath(located, path.c_str());
    } else {
        g_pFileSystem->getFullPath(located, (folder + L'.').c_str());
        vxFileNameMakePath(located, located, last.c_str());
    }
    return located;
}

/// One request to wipe something, and whom to tell about it.
class Wiper {
public:
    Wiper(VXArchiveContext* context, VXArchiveRootFolder* archive, VXArchiveItem* item, VX_FILE_WIPE strength)
        : m_context(context), m_archive(archive), m_item(item), m_strength(strength)
    {}

    bool wipe(VXCSTR name)
    {
        VXUINT32 attributes = 0;
        if (!g_pFileSystem->getFileAttributes(attributes, name))
            return false;
        // Asked again, because a trailing slash has just made the system look through a link.
        const VXString path = locate(name);
        if (!g_pFileSystem->getFileAttributes(attributes, path))
            return false;
        return attributes & VX_ATTR_DIRECTORY ? wipeFolder(path) : wipeUnderTempName(path, attributes);
    }

    /// `ownNames` of the file's names are about to go with it; one with more keeps its data for them, so that only
    /// the name goes, and a report says so.
    void wipeStream(VXStream& stream, VXCSTR name, VXUINT64 ownNames = 0)
    {
        if (m_strength == VX_FILE_WIPE_NONE)
            return;
        if (hasOtherNames(stream, ownNames)) {
            report(VX_PROGRESS_WIPE, name, 0, [] { return VX_E_FILE_WIPE_LINKED; });
            return;
        }
        const std::vector<VXBYTE> passes = passesOf(m_strength);
        const VXUINT64 size = stream.seek(0, VX_SEEK_DIR_END);
        Progress progress{.name = name, .total = size * passes.size()};
        report(VX_PROGRESS_WIPE, name, progress.total, [&] {
            for (const VXBYTE value : passes)
                writePass(stream, size, value, progress);
            return VX_S_OK;
        });
    }

private:
    struct Progress {
        VXCSTR name;
        VXUINT64 total;
        VXUINT64 done = 0;
        VXUINT64 lastStep = 0;
    };

    static void raiseOnAbort(VXUINT32 retCode) { VX_RAISE_IF(retCode == VX_E_ABORT, VX_E_ABORT); }

    /// Asked of the open file, which is what would be overwritten, whatever its names have come to mean meanwhile.
    static bool hasOtherNames(VXStream& stream, VXUINT64 ownNames)
    {
        auto* file = vx_qi<VXExtraStat>(&stream);
        VXExtraStat::Info info;
        if (!file)
            return false;
        file->getExtraStat(nullptr, &info);
        return info.linkCount > ownNames;
    }

    /// Brackets `work`, which returns a status, with the begin and the end notification.
    template <class Work>
    VXUINT32 report(VX_PROGRESS kind, VXCSTR name, VXUINT64 total, Work work)
    {
        if (!m_context)
            return work();
        VXUINT32 status = VX_S_OK;
        try {
            raiseOnAbort(m_context->notifyProgressBegin(m_archive, m_item, kind, name, total));
            status = work();
        } catch (...) {
            m_context->notifyProgressEnd(m_archive, m_item, kind, name, vxCurrentExceptionStatus());
            throw;
        }
        m_context->notifyProgressEnd(m_archive, m_item, kind, name, status);
        return status;
    }

    void advance(Progress& progress, VXUINT32 count)
    {
        progress.done += count;
        const VXUINT64 step = kProgressSteps - kProgressSteps * (progress.total - progress.done) / progress.total;
        if (m_context && std::exchange(progress.lastStep, step) != step)
            raiseOnAbort(m_context->notifyProgress(m_archive, m_item, VX_PROGRESS_WIPE, progress.name, progress.done,
                                                   progress.total));
    }

    void writePass(VXStream& stream, VXUINT64 size, VXBYTE value, Progress& progress)
    {
        const std::vector<VXBYTE> chunk(std::min<VXUINT64>(size, kChunkSize), value);
        stream.seek(0, VX_SEEK_DIR_BEGIN);
        for (VXUINT64 left = size; left > 0;) {
            m_hasWritten = true;
            const VXUINT32 count = stream.write(chunk.data(), static_cast<VXUINT32>(std::min(left, chunk.size())));
            if (count == 0)
                vxRaiseFile(VX_E_FILE_CANNOT_WRITE, progress.name);
            left -= count;
            advance(progress, count);
        }
        // Passes that only reached the page cache would merge there, and vanish with the file.
        if (auto* file = vx_qi<VXFileStream>(&stream))
            file->sync();
        else
            stream.flush();
    }

    /// `shownName` is the name that the file had before the wipe gave it a name of its own.
    bool wipeFile(VXCSTR name, VXUINT32 attributes, VXCSTR shownName)
    {
        if (m_strength != VX_FILE_WIPE_NONE && S_ISREG(vxModeOfAttributes(attributes))) {
            const VXStreamPtr file =
                vxCreateFileStream(name, VX_OPEN_FOR_WRITE, VX_SHARE_NONE, VX_OPEN_EXISTING | VX_CREATE_NO_FOLLOW);
            wipeStream(*file, shownName, 1);
            file->close();
        }
        return g_pFileSystem->deleteFile(name);
    }

    /// The renaming keeps the file's name from lingering in the folder's deleted entry.
    bool wipeUnderTempName(const VXString& path, VXUINT32 attributes)
    {
        VXString tempName;
        g_pFileSystem->getTempName(tempName, VXString(folderPartOf(path.view())));
        if (!g_pFileSystem->moveFile(path, tempName))
            return false;
        ScopeExit renameBack([&] {
            if (!m_hasWritten)
                g_pFileSystem->moveFile(tempName, path);
        });
        const bool deleted = wipeFile(tempName, attributes, path);
        if (deleted)
            renameBack.dismiss();
        return deleted;
    }

    bool wipeFolder(VXCSTR folder)
    {
        const VXFileSearchPtr search = vxCreateFileSearch(nullptr);
        search->setPathStorage(VX_PATH_STORE_NONE);
        search->setRelativePath(folder);
        const VXUINT32 count = search->find(L"*", VX_SEARCH_RECURSE | VX_SEARCH_FOLDERS, nullptr, nullptr);
        const VXUINT32 status = report(VX_PROGRESS_WIPE_FOLDER, folder, count, [&] {
            wipeEntries(*search);
            return g_pFileSystem->deleteFolder(folder, true) ? VX_S_OK : VX_E_FAIL;
        });
        return status == VX_S_OK;
    }

    /// Backwards, so that every folder comes after its contents.
    void wipeEntries(const VXFileSearch& search)
    {
        const VXUINT32 count = search.getCount();
        VXString name;
        for (VXUINT32 done = 1; done <= count; ++done) {
            search.getFileName(count - done, name);
            const VXUINT32 attributes = search.getFileAttributes(count - done);
            if (attributes & VX_ATTR_DIRECTORY)
                g_pFileSystem->deleteFolder(name, false);
            else
                wipeFile(name, attributes, name);
            if (m_context)
                m_context->notifyProgress(m_archive, m_item, VX_PROGRESS_WIPE_FOLDER, name, done, count);
        }
        // What could not be listed has not been overwritten, so it must not be quietly deleted either.
        if (const auto unread = search.getUnreadFolders(); !unread.empty())
            vxRaiseFile(unread.front().status, unread.front().path);
    }

    VXArchiveContext* m_context;
    VXArchiveRootFolder* m_archive;
    VXArchiveItem* m_item;
    VX_FILE_WIPE m_strength;
    bool m_hasWritten = false;
};

} // namespace

VXBOOL vxFileWipe(VXArchiveContext* context, VXArchiveRootFolder* archive, VXArchiveItem* item, VXCSTR fileName,
                  VX_FILE_WIPE strength)
{
    VX_RAISE_IF(!fileName, VX_E_INVALID_PARAMETER);
    return Wiper(context, archive, item, strength).wipe(fileName);
}

VXBOOL vxFileWipeStream(VXArchiveContext* context, VXArchiveRootFolder* archive, VXArchiveItem* item, VXCSTR name,
                        VXStream* stream, VX_FILE_WIPE strength)
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER, "!pStream");
    Wiper(context, archive, item, strength).wipeStream(*stream, name);
    return true;
}
