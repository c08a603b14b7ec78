#include "core/ScopeExit.h"
#include "engine/ArchiveProgress.h"
#include "fs/FileSystem.h"
#include "streams/ProgressStream.h"
#include "zip/read/ZipExtractArchive.h"
#include "zip/read/ZipMultiStream.h"
#include "zip/read/ZipScanStream.h"

#include <Arcavel/VXFileStream.h>

namespace {

/// One run of a repair: copies every entry that a local header announces, then writes a new directory for them.
class Repair {
public:
    Repair(VXSession* session, VXArchiveContext* context, VXStream& target)
        : m_context(context), m_target(target), m_archive(ZipExtractArchive::create()), m_progress(context, m_archive)
    {
        m_archive->initialize(session, nullptr, nullptr, nullptr, nullptr);
    }

    VXUINT32 convert(VXStream& source)
    {
        if (source.getStat() & VX_STREAM_SEEK)
            source.seek(0, VX_SEEK_DIR_BEGIN, 0);
        const VXUINT32 status = copyEntries(*ZipScanStream::create(&source));
        if (status == VX_E_ABORT)
            return VX_E_ABORT;
        if (!m_entries.empty())
            writeDirectory();
        return m_saved && status == VX_S_OK ? VX_S_OK : VX_E_FAIL;
    }

    /// Whether the target has become an archive, even if an entry is missing.
    bool isSaved() const { return m_saved; }

private:
    /// Returns what ended the walk early, or `VX_S_OK`.
    VXUINT32 copyEntries(ZipScanStream& source)
    {
        while (source.findRecord({ZIP_LOCAL_SIG})) {
            const ZipArchiveItemPtr entry = readHeader(source);
            // Without its sizes, there is no telling where an entry ends.
            if (!entry || entry->hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR))
                continue;
            try {
                m_progress.end(entry, VX_PROGRESS_ADD_ITEM, nullptr, copyEntry(source, *entry));
                m_entries.push_back(entry);
            } catch (const VXException& failure) {
                m_progress.end(entry, VX_PROGRESS_ADD_ITEM, nullptr, failure.getStatus());
                return failure.getStatus();
            }
        }
        return VX_S_OK;
    }

    void writeDirectory()
    {
        ZipCentralDirEnd end;
        end.setDirectoryOffset(m_target.tell());
        end.setItemCount(m_entries.size());
        end.setSegmentItemCount(m_entries.size());
        for (const ZipArchiveItemPtr& entry : m_entries) {
            ZipArchiveItem::HeaderInfo info;
            VXBuffer header;
            entry->getCentralHeaderSize(info, 0, VX_CP_OEM);
            entry->writeCentralHeader(header, info);
            vxWriteFully(&m_target, header);
        }
        end.setDirectorySize(m_target.tell() - end.getDirectoryOffset());
        end.write(&m_target, false);
        m_target.flush();
        m_saved = true;
    }

    /// Empty when the input ends inside the header.
    static ZipArchiveItemPtr readHeader(ZipScanStream& source)
    {
        try {
            ZipArchiveItemPtr entry = ZipArchiveItem::create();
            entry->readLocalHeader(&source, 0, VX_CP_OEM);
            return entry;
        } catch (const VXException& failure) {
            if (failure.getStatus() != VX_E_ZIP_LOCAL_HEADER)
                throw;
            return nullptr;
        }
    }

    VXUINT32 copyEntry(ZipScanStream& source, ZipArchiveItem& entry)
    {
        VX_RAISE_IF(!vx_qi<ArchiveFolder>(m_archive)->addItem(&entry, VX_INSERT_MAKE_UNIQUE),
                    VX_E_ARCHIVE_DUPLICATE_ITEM);
        entry.pinStoredName();
        if (entry.hasFlag(VX_ITEM_FLAG_FOLDER))
            entry.dropData();
        vxCheckAbort(m_progress.begin(&entry, VX_PROGRESS_ADD_ITEM, nullptr, entry.getSize()));
        entry.writeLocalHeader(&m_target, VX_EXTRA_DATA_LOCAL, 0, VX_CP_OEM);

        const VXUINT64 size = entry.getCompressSize();
        const ProgressStreamPtr data = ProgressStream::create(m_context, m_archive);
        data->reset(&source, &entry, VX_PROGRESS_WRITE, size, nullptr);
        VXUINT64 read = 0;
        VXUINT64 written = 0;
        data->copyTo(&m_target, size, &read, &written);
        VX_RAISE_IF(written < read, VX_E_STREAM_FULL);
        data->close();

        // An entry that claimed more than there is would reach into the new directory.
        entry.setCompressSize(read);
        return read == size ? VX_S_OK : VX_E_STREAM_ERROR;
    }

    VXArchiveContext* m_context;
    VXStream& m_target;
    const VXPtr<ZipExtractArchive> m_archive; ///< Holds the tree that keeps the names apart.
    const ArchiveProgress m_progress;
    std::vector<ZipArchiveItemPtr> m_entries;
    bool m_saved = false;
};

class ZipFix final : public VXZipFix {
public:
    explicit ZipFix(VXSession* session) : m_session(session) {}

    VXUINT32 fixArchive(VXArchiveContext* context, VXStream* pSource, VXStream* pTarget) override
    {
        VX_RAISE_IF(!pSource || !pTarget, VX_E_INVALID_PARAMETER);
        return Repair(m_session, context, *pTarget).convert(*pSource);
    }

    VXUINT32 fixArchiveFile(VXArchiveContext* context, VXCSTR sourceName, VXCSTR targetName) override
    {
        const auto source = ZipMultiStream::create(context, sourceName, nullptr, VXUINT64_MAX,
                                                   ZipMultiStream::FLAG_SEARCH_LAST, nullptr, nullptr);
        const VXStreamPtr target = source->openSegment(0) ? createTarget(*source, targetName) : nullptr;
        if (!target)
            return VX_E_FILE_ACCESS_DENIED;

        ScopeExit removeTarget([targetName] { g_pFileSystem->deleteFile(targetName); });
        Repair repair(m_session, context, *target);
        const VXUINT32 status = repair.convert(*source);
        target->close();
        if (repair.isSaved())
            removeTarget.dismiss();
        return status;
    }

private:
    /// Empty when the file cannot be made, or would be read as a part of the source, which is checked before it is cut.
    static VXStreamPtr createTarget(const ZipMultiStream& source, VXCSTR name)
    {
        const auto identity = [name] { return FileSystem::getFileIdentity(name, FileSystem::Links::follow); };
        const bool existed = identity().has_value();
        VXUINT32 status = VX_S_OK;
        const VXStreamPtr file =
            vxCreateFileStream(name, VX_OPEN_FOR_READ_WRITE, VX_SHARE_NONE, VX_OPEN_ALWAYS, &status);
        if (!file)
            return nullptr;
        if (!source.mayRead(identity().value_or(VXFileIdentity())))
            return file->setSize(0) ? file : nullptr;
        if (!existed)
            g_pFileSystem->deleteFile(name);
        return nullptr;
    }

    const VXPtr<VXSession> m_session;
};

} // namespace

VXPtr<VXZipFix> vxCreateZipFix(VXSession* pSession)
{
    VX_RAISE_IF(!pSession, VX_E_INVALID_PARAMETER);
    return vxMake<ZipFix>(pSession);
}
