#include "core/ScopeExit.h"
#include "engine/ArchiveProgress.h"
#include "fs/FileSystem.h"
#include "streams/ProgressStream.h"
#include "zip/read/ZipExtractArchive.h"
#include "zip/read/ZipMultiStream.h"
#include "zip/read/ZipScanStream.h"
#include "zip/records/ZipCentralDirEnd.h"
#include "zip/records/ZipFormat.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/VXFileStream.h>

#include <algorithm>
#include <vector>

namespace {

/// No writer sets these flags, so a local header signature followed by any of them is a chance pattern in other bytes:
/// a self-extractor's program, say. Other unused bits are not tested, as some writers do set them.
constexpr VXUINT16 kUnusedFlags = 0x8780;
constexpr VXUINT32 kFlagsOffset = 6;
/// A directory larger than this is not read to find where the entries begin; the search then starts at the beginning.
constexpr VXUINT64 kLargestDirectoryRead = 64 * 1024 * 1024;
constexpr VXUINT64 kUnknownOffset = VXUINT64_MAX;
constexpr VXUINT32 kOutputFailures[] = {VX_E_STREAM_FULL, VX_E_FILE_CANNOT_WRITE, VX_E_FILE_DISK_FULL, VX_E_FILE_QUOTA,
                                        VX_E_FILE_TOO_BIG};

/// One run of a repair: copies every entry that a local header announces, then writes a new directory for them.
class Repair {
public:
    Repair(VXSession* session, VXArchiveContext* context, VXStream& target)
        : m_context(context), m_target(target), m_archive(ZipExtractArchive::create()), m_progress(context, m_archive)
    {
        m_archive->initialize(session, nullptr, nullptr, nullptr, nullptr);
    }

    /// `start` is where the first entry may begin; whatever lies before it (a self-extractor's program) is not read.
    VXUINT32 convert(VXStream& source, VXUINT64 start = 0)
    {
        if (source.getStat() & VX_STREAM_SEEK)
            source.seek(static_cast<VXINT64>(start), VX_SEEK_DIR_BEGIN, 0);
        const VXUINT32 status = copyEntries(*ZipScanStream::create(&source));
        if (status == VX_E_ABORT || isOutputFailure(status))
            return status;
        if (!m_entries.empty()) {
            try {
                writeDirectory();
            } catch (const VXException& failure) {
                return failure.getStatus();
            }
        }
        return m_saved && status == VX_S_OK && !m_leftOut ? VX_S_OK : VX_E_FAIL;
    }

    /// A target that cannot take the archive is told apart from a source that cannot give it: the caller has another
    /// remedy for each.
    static bool isOutputFailure(VXUINT32 status)
    {
        return std::ranges::find(kOutputFailures, status) != std::end(kOutputFailures);
    }

    /// Whether the target has become an archive, even if an entry is missing.
    bool isSaved() const { return m_saved; }

private:
    /// Returns what ended the walk early, or `VX_S_OK`.
    VXUINT32 copyEntries(ZipScanStream& source)
    {
        while (source.findRecord({ZIP_LOCAL_SIG})) {
            if (!mayBeHeader(source)) {
                source.skip(sizeof ZIP_LOCAL_SIG);
                continue;
            }
            const ZipArchiveItemPtr entry = readHeader(source);
            if (!entry)
                continue;
            try {
                // Without its sizes, there is no telling where an entry ends.
                if (entry->hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR)) {
                    leaveOut(*entry, VX_E_ZIP_STREAMING_UNKNOWN_LENGTH);
                    continue;
                }
                // A masked header hides the entry's name, size and CRC, which only the encrypted directory holds.
                if (entry->hasGeneralFlags(ZIP_FLAG_ENCRYPT_CENTRAL)) {
                    leaveOut(*entry, VX_E_ZIP_STREAMING_FNE);
                    continue;
                }
                const VXUINT32 copied = copyEntry(source, *entry);
                m_progress.end(entry, VX_PROGRESS_ADD_ITEM, nullptr, copied);
                if (copied == VX_S_OK)
                    m_entries.push_back(entry);
                else
                    m_leftOut = true;
            } catch (const VXException& failure) {
                m_progress.end(entry, VX_PROGRESS_ADD_ITEM, nullptr, failure.getStatus());
                // Refused before anything of it was written: the others are saved without it.
                if (failure.getStatus() == VX_E_ARCHIVE_TOO_DEEP) {
                    m_leftOut = true;
                    continue;
                }
                return failure.getStatus();
            }
        }
        return VX_S_OK;
    }

    /// Reports an entry that is not copied: the walk goes on behind its header.
    void leaveOut(ZipArchiveItem& entry, VXUINT32 reason)
    {
        vxCheckAbort(m_progress.begin(&entry, VX_PROGRESS_ADD_ITEM, nullptr, entry.getSize()));
        m_progress.end(&entry, VX_PROGRESS_ADD_ITEM, nullptr, reason);
        m_leftOut = true;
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

    /// Looks only at what lies before the name, so that a header that is passed over hides no real one.
    static bool mayBeHeader(ZipScanStream& source)
    {
        ByteReader fixed(source.peek(ZIP_LOCAL_HEADER_SIZE));
        if (fixed.remaining() < kFlagsOffset + sizeof(VXUINT16))
            return true; // Reading the header will tell.
        fixed.skip(kFlagsOffset);
        return (fixed.u16le() & kUnusedFlags) == 0;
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

    /// Copies the entry's header and data whole, or takes back what it wrote of them and answers why.
    VXUINT32 copyEntry(ZipScanStream& source, ZipArchiveItem& entry)
    {
        VX_RAISE_IF(!vx_qi<ArchiveFolder>(m_archive)->addItem(&entry, VX_INSERT_MAKE_UNIQUE),
                    VX_E_ARCHIVE_DUPLICATE_ITEM);
        entry.pinStoredName();
        if (entry.hasFlag(VX_ITEM_FLAG_FOLDER))
            entry.dropData();
        vxCheckAbort(m_progress.begin(&entry, VX_PROGRESS_ADD_ITEM, nullptr, entry.getSize()));
        const VXUINT64 start = m_target.tell();
        try {
            entry.writeLocalHeader(&m_target, VX_EXTRA_DATA_LOCAL, 0, VX_CP_OEM);
            const VXUINT64 size = entry.getCompressSize();
            const ProgressStreamPtr data = ProgressStream::create(m_context, m_archive);
            data->reset(&source, &entry, VX_PROGRESS_WRITE, size, nullptr);
            VXUINT64 read = 0;
            VXUINT64 written = 0;
            data->copyTo(&m_target, size, &read, &written);
            VX_RAISE_IF(written < read, VX_E_STREAM_FULL);
            data->close();
            if (read == size)
                return VX_S_OK;
        } catch (const VXException&) {
            takeBack(entry, start);
            throw;
        }
        // The header copied holds the sizes of data that is not all there: readers would find the entries overlap,
        // and the data that is there cannot pass its check.
        takeBack(entry, start);
        return VX_E_STREAM_ERROR;
    }

    /// Takes an entry out of the tree and its bytes off the target, so that nothing of it stands in the new archive.
    void takeBack(ZipArchiveItem& entry, VXUINT64 start)
    {
        vx_qi<ArchiveFolder>(m_archive)->removeItem(&entry);
        if (m_target.tell() == start || !(m_target.getStat() & VX_STREAM_SEEK))
            return; // A target that cannot go back keeps the bytes, which no header of the new directory points to.
        m_target.seek(static_cast<VXINT64>(start), VX_SEEK_DIR_BEGIN, 0);
        m_target.setSize(start);
    }

    VXArchiveContext* m_context;
    VXStream& m_target;
    const VXPtr<ZipExtractArchive> m_archive; ///< Holds the tree that keeps the names apart.
    const ArchiveProgress m_progress;
    std::vector<ZipArchiveItemPtr> m_entries;
    bool m_saved = false;
    bool m_leftOut = false; ///< An entry was found but not copied whole.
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
        const auto set = ZipMultiStream::create(context, sourceName, nullptr, VXUINT64_MAX,
                                                ZipMultiStream::FLAG_SEARCH_LAST, nullptr, nullptr);
        const VXStreamPtr target = set->openSegment(0) ? createTarget(*set, targetName) : nullptr;
        if (!target)
            return VX_E_FILE_ACCESS_DENIED;

        ScopeExit removeTarget([targetName] { g_pFileSystem->deleteFile(targetName); });
        Repair repair(m_session, context, *target);
        const bool alone = isAlone(*set, sourceName);
        const VXStreamPtr source = alone ? openAlone(sourceName) : VXStreamPtr(set);
        const VXUINT32 status =
            source ? repair.convert(*source, alone ? firstEntryOffset(*source) : 0) : VX_E_FILE_ACCESS_DENIED;
        try {
            target->close(); // What was held back for the file is written now, and may not fit.
        } catch (const VXException& failure) {
            return failure.getStatus();
        }
        if (repair.isSaved())
            removeTarget.dismiss();
        return status;
    }

private:
    /// Whether a whole archive of one segment is in the file.
    static bool isWholeArchive(VXCSTR name)
    {
        const VXStreamPtr file = openAlone(name);
        ZipCentralDirEnd end;
        try {
            return file && end.read(file, true) && end.getSegment() == 0;
        } catch (const VXException&) {
            return false; // Records that are cut short are what a repair is for.
        }
    }

    /// Whether the named archive is to be read by itself: it is whole, or what passes for the set's first segment (a
    /// self-extractor of the same name, say) is an archive of its own.
    static bool isAlone(const ZipMultiStream& set, VXCSTR name)
    {
        const VXCSTR first = set.getSegmentName(0);
        const auto identity = [](VXCSTR file) { return FileSystem::getFileIdentity(file, FileSystem::Links::follow); };
        return isWholeArchive(name) || (identity(first) != identity(name) && isWholeArchive(first));
    }

    /// Where the first entry of a whole archive begins, by its own directory: a program in front of the archive may
    /// hold patterns that look like local headers. 0 when the directory does not tell it plainly.
    static VXUINT64 firstEntryOffset(VXStream& file)
    {
        try {
            ZipCentralDirEnd end;
            if (!end.read(&file, true) || end.getSegment() != 0 || end.isDirectoryCoded())
                return 0;
            const VXUINT64 size = end.getDirectorySize();
            const VXUINT64 recorded = end.getDirectoryOffset();
            // The directory ends where the end records begin; data in front of the archive moves both alike.
            const VXUINT64 at = end.getRecordOffset() - std::min(size, end.getRecordOffset());
            if (size == 0 || at < recorded || size > kLargestDirectoryRead)
                return 0;
            std::vector<VXBYTE> directory(size);
            file.seek(static_cast<VXINT64>(at), VX_SEEK_DIR_BEGIN, 0);
            if (file.read(directory.data(), static_cast<VXUINT32>(size)) != size)
                return 0;
            const VXUINT64 first = lowestLocalOffset(directory);
            return first == kUnknownOffset ? 0 : first + (at - recorded);
        } catch (const VXException&) {
            return 0; // A damaged directory is what a repair is for: every byte is searched.
        }
    }

    /// The lowest local header offset that the directory's entries record, or `kUnknownOffset`.
    static VXUINT64 lowestLocalOffset(VXBytes directory)
    {
        constexpr VXUINT32 kLengthsOffset = 28;
        ByteReader entries(directory, VX_E_ZIP_CENTRAL_HEADER);
        VXUINT64 lowest = kUnknownOffset;
        while (entries.remaining() >= ZIP_CENTRAL_HEADER_SIZE && entries.startsWith(ZIP_CENTRAL_SIG)) {
            ByteReader header = entries.sub(ZIP_CENTRAL_HEADER_SIZE);
            header.skip(kLengthsOffset);
            const VXUINT32 variable = header.u16le() + header.u16le() + header.u16le();
            header.skip(2 * sizeof(VXUINT16) + sizeof(VXUINT32)); // disk, internal and external attributes
            const VXUINT32 local = header.u32le();
            if (local == ZIP_OVERFLOW32)
                return kUnknownOffset; // ZIP64 offsets stand in the extra field; no guess is made.
            lowest = std::min<VXUINT64>(lowest, local);
            entries.skip(variable);
        }
        return entries.atEnd() ? lowest : kUnknownOffset;
    }

    static VXStreamPtr openAlone(VXCSTR name)
    {
        VXUINT32 status = VX_S_OK;
        return vxCreateFileStream(name, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING, &status);
    }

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
