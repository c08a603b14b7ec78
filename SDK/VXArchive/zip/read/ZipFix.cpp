#include "core/ScopeExit.h"
#include "engine/ArchiveProgress.h"
#include "engine/ReplaceArchiveFile.h"
#include "fs/FileStream.h"
#include "fs/FileSystem.h"
#include "streams/FilteredStream.h"
#include "streams/MemoryStream.h"
#include "streams/ProgressStream.h"
#include "zip/read/ZipDataSubStream.h"
#include "zip/read/ZipDescriptorIndex.h"
#include "zip/read/ZipExtractArchive.h"
#include "zip/read/ZipMultiStream.h"
#include "zip/read/ZipScanStream.h"
#include "zip/read/ZipTree.h"
#include "zip/records/ZipCentralDirEnd.h"
#include "zip/records/ZipFormat.h"
#include "zip/records/ZipRecordIO.h"
#include "zip/security/WinZipAesStream.h"
#include "zip/security/ZipDecryptor.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXArchiveContext.h>
#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXCompressStream.h>
#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXHashStream.h>
#include <Arcavel/VXStreamFactory.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace {

constexpr VXUINT32 kFlagsOffset = 6;
/// A directory larger than this is not read to find where the entries begin; the search then starts at the beginning.
constexpr VXUINT64 kLargestDirectoryRead = 64 * 1024 * 1024;
constexpr VXUINT32 kOutputFailures[] = {VX_E_STREAM_FULL, VX_E_FILE_CANNOT_WRITE, VX_E_FILE_DISK_FULL, VX_E_FILE_QUOTA,
                                        VX_E_FILE_TOO_BIG};
/// Why the data of an entry that is copied could not be checked: a method that is not known here, or a key that is
/// lacking. Such an entry is copied as it is, and named.
constexpr VXUINT32 kUnchecked[] = {
    VX_E_ZIP_UNSUPPORTED_METHOD,      VX_S_SKIP_ENCRYPTED, VX_S_NEED_PASSWORD, VX_S_NEED_RECIPIENTS,
    VX_S_NEED_RECIPIENTS_OR_PASSWORD, VX_E_CRYPTO_NOT_FIPS};
/// The copy of an entry's data up to this size is checked where it is held in memory; a larger one is read back from
/// the target, which is then moved once for at least this many bytes, and not for each small entry.
constexpr VXUINT32 kHeldForCheck = 1024 * 1024;

bool isUnchecked(VXUINT32 status)
{
    return std::ranges::find(kUnchecked, status) != std::end(kUnchecked);
}

constexpr VXUINT32 kNameSizeOffset = 26;

/// Whether the name of the local header that `header` begins with holds the start of another local header, as where
/// the first bytes of a header were written again in front of it. `header` holds the fixed part, the name and the
/// bytes behind it, as far as the input goes.
bool nameRunsIntoAnotherHeader(VXBytes header)
{
    if (header.size() < ZIP_LOCAL_HEADER_SIZE)
        return false;
    const std::size_t nameEnd = ZIP_LOCAL_HEADER_SIZE + ByteReader(header.subspan(kNameSizeOffset)).u16le();
    for (std::size_t at = ZIP_LOCAL_HEADER_SIZE; at < std::min(header.size(), nameEnd); ++at)
        if (ByteReader(header.subspan(at)).startsWith(ZIP_LOCAL_SIG))
            return true;
    return false;
}

VXStreamPtr emptyStream()
{
    const VXStreamPtr empty = vxCreateMemoryStream(nullptr, 1);
    empty->setSize(0);
    return empty;
}

/// Whether an entry whose copy ended with `status` is in the new archive: whole, unchecked, or with the descriptor
/// behind its data written anew.
bool isKept(VXUINT32 status)
{
    return status == VX_S_OK || status == VX_E_ZIP_DATA_DESCRIPTOR || isUnchecked(status);
}

/// Writes to another stream, and holds what it wrote as long as that fits in `kHeldForCheck` bytes.
class HoldingStream final : public FilteredStream {
public:
    explicit HoldingStream(VXStream* target) : FilteredStream(target) {}

    VXUINT32 read(void*, VXUINT32) override { vxRaise(VX_E_STREAM_CANNOT_READ); }
    VXUINT32 write(const void* buffer, VXUINT32 size) override
    {
        const VXUINT32 written = inner().write(buffer, size);
        if (m_whole && m_held.size() + written <= kHeldForCheck)
            m_held.insert(m_held.end(), static_cast<LPCBYTE>(buffer), static_cast<LPCBYTE>(buffer) + written);
        else
            m_whole = false;
        return written;
    }

    /// The bytes written, where they were all held.
    std::optional<VXBytes> held() const { return m_whole ? std::optional(VXBytes(m_held)) : std::nullopt; }

private:
    std::vector<VXBYTE> m_held;
    bool m_whole = true;
};

/// What the damaged archive's own directory, where it can still be read, says of its entries.
struct ListedEntries {
    /// Where the first entry begins; whatever lies before it (a self-extractor's program) is not read.
    VXUINT64 start = 0;
    /// The central headers, by where in the file a local header was found for them.
    std::map<VXUINT64, ZipArchiveItemPtr> byOffset;
    /// Those for which no local header was found where the directory places them.
    std::vector<ZipArchiveItemPtr> unplaced;
    /// Where the directory begins, which the data of no entry reach into.
    VXUINT64 directoryStart = VXUINT64_MAX;
};

/// The entries of the old directory found nowhere that it says, each to be taken by the first local header that
/// agrees with it. They are looked up by their sizes and CRC, so that a walk over many headers does not try each
/// against all.
class UnplacedEntries {
public:
    explicit UnplacedEntries(const std::vector<ZipArchiveItemPtr>& entries = {})
    {
        std::ranges::for_each(entries, [this](const ZipArchiveItemPtr& entry) { add(entry); });
    }

    void add(const ZipArchiveItemPtr& entry)
    {
        if (hasOpenSizes(*entry))
            m_open.push_back(m_entries.size());
        else
            m_bySizes.emplace(sizesOf(*entry), m_entries.size());
        m_entries.push_back(entry);
    }

    /// The first, in the directory's order, that `local` describes; it is then no longer looked for.
    ZipArchiveItemPtr take(const ZipArchiveItem& local)
    {
        const std::optional<std::size_t> first = firstAgreeing(local);
        return first ? std::exchange(m_entries[*first], nullptr) : nullptr;
    }
    /// The same, which stays to be looked for.
    ZipArchiveItemPtr find(const ZipArchiveItem& local) const
    {
        const std::optional<std::size_t> first = firstAgreeing(local);
        return first ? m_entries[*first] : nullptr;
    }

    /// Those not taken, in the directory's order, and holes where others were.
    const std::vector<ZipArchiveItemPtr>& remaining() const { return m_entries; }

private:
    using Sizes = std::tuple<VXUINT64, VXUINT64, VXUINT32>;

    std::optional<std::size_t> firstAgreeing(const ZipArchiveItem& local) const
    {
        std::optional<std::size_t> first;
        const auto consider = [&](std::size_t index) {
            if (m_entries[index] && (!first || index < *first) && m_entries[index]->agreesWith(local))
                first = index;
        };
        if (hasOpenSizes(local)) {
            for (std::size_t index = 0; index < m_entries.size(); ++index)
                consider(index);
        } else {
            for (auto [at, end] = m_bySizes.equal_range(sizesOf(local)); at != end; ++at)
                consider(at->second);
            std::ranges::for_each(m_open, consider);
        }
        return first;
    }

    /// Sizes that a descriptor gives, or that a link's target taken out of its data has changed, agree with any; so
    /// does the CRC of AES, which one header may leave out.
    static bool hasOpenSizes(const ZipArchiveItem& entry)
    {
        return entry.hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR) || entry.hasStoredLinkTarget() || entry.isWinZipAES();
    }
    static Sizes sizesOf(const ZipArchiveItem& entry)
    {
        return {entry.getCompressSize(), entry.getSize(), entry.getCheckSum()};
    }

    std::vector<ZipArchiveItemPtr> m_entries;
    std::multimap<Sizes, std::size_t> m_bySizes;
    std::vector<std::size_t> m_open;
};

/// One run of a repair: copies every entry that a local header announces, then writes a new directory for them.
class Repair {
public:
    /// With `readsBack` false, the target is written only, as a device or a pipe is, and what was copied to it is not
    /// read again to be checked.
    Repair(VXSession* session, VXArchiveContext* context, VXStream& target, bool readsBack = true)
        : m_context(context), m_target(target), m_archive(ZipExtractArchive::create()), m_progress(context, m_archive),
          m_readsBack(readsBack)
    {
        m_archive->initialize(session, nullptr, nullptr, nullptr, nullptr);
    }

    VXUINT32 convert(VXStream& source, ListedEntries listed = {})
    {
        m_sourceSeeks = source.getStat() & VX_STREAM_SEEK;
        if (m_sourceSeeks) {
            keepComment(source);
            source.seek(static_cast<VXINT64>(listed.start), VX_SEEK_DIR_BEGIN, 0);
        }
        m_listed = std::move(listed.byOffset);
        m_unplaced = UnplacedEntries(listed.unplaced);
        for (const auto& [offset, entry] : m_listed)
            m_headerOffsets.insert(offset);
        if (!m_listed.empty())
            m_headerOffsets.insert(listed.directoryStart);
        VXUINT32 status = copyEntries(*ZipScanStream::create(&source));
        if (status == VX_E_ABORT || isOutputFailure(status))
            return status;
        if (status == VX_S_OK)
            status = reportUnfound();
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
    /// The tree of the new archive's entries, which progress is reported for.
    VXArchiveRootFolder* archive() const { return m_archive; }
    /// Writes what the target holds back; raises the failure of an archive that does not fit.
    void flush()
    {
        if (m_saved)
            m_target.flush();
    }

private:
    /// Takes the archive comment from the end record, where one can be read; the bytes are kept as they are stored.
    void keepComment(VXStream& source)
    {
        try {
            ZipCentralDirEnd end;
            if (end.read(&source, true))
                m_comment.emplace(end.getComment(), VXBuffer(end.getCommentBytes()));
        } catch (const VXException&) {
            // An end record that is cut short gives no comment; the entries are still looked for.
        }
    }

    /// Returns what ended the walk early, or `VX_S_OK`.
    VXUINT32 copyEntries(ZipScanStream& source)
    {
        while (const auto signature = source.findRecord({ZIP_LOCAL_SIG, ZIP_CENTRAL_SIG})) {
            if (*signature == ZIP_CENTRAL_SIG) {
                adoptCentralHeader(source);
                continue;
            }
            const VXUINT64 offset = source.tell();
            const VXUINT32 segment = source.getSegment();
            if (!mayBeHeader(source)) {
                source.skip(sizeof ZIP_LOCAL_SIG);
                continue;
            }
            // A writer that retried may have left the first bytes of a header in front of it again: the name then
            // runs into the next copy, and reading it would take the walk past the next.
            if (runsIntoAnotherHeader(source)) {
                releaseListed(offset);
                // The entry is looked for behind, and where the directory lists it, named if it is not found whole.
                reportCutHeader(offset, L"another begins inside it", false);
                source.skip(sizeof ZIP_LOCAL_SIG);
                continue;
            }
            const bool whole = holdsHeader(source);
            const ZipArchiveItemPtr entry = readHeader(source);
            if (!entry && !whole)
                reportCutHeader(offset, L"the input ends inside it", true);
            if (!entry)
                continue;
            const VXUINT32 status = copyFoundEntry(source, entry, {segment, offset});
            if (status != VX_S_OK)
                return status;
            returnToPassedHeader(source, offset);
        }
        return VX_S_OK;
    }

    /// Copies the entry whose local header, which begins at `from`, was just read, or leaves it out. Returns what
    /// ends the walk, or `VX_S_OK`.
    VXUINT32 copyFoundEntry(ZipScanStream& source, const ZipArchiveItemPtr& entry, std::pair<VXUINT32, VXUINT64> from)
    {
        const ZipArchiveItemPtr listed = takeListed(from.second, *entry);
        // It stands for the folder that the archive is unpacked into, as for reading, and holds nothing: a name
        // of its own in the new archive would make a folder of it.
        if (vxZipNamesTheTop(listed ? *listed : *entry))
            return VX_S_OK;
        try {
            if (listed)
                copyListedEntry(source, *listed, *entry, from.second);
            else
                copyUnlistedEntry(source, entry, from);
        } catch (const VXException& failure) {
            m_progress.end(listed ? listed : entry, VX_PROGRESS_ADD_ITEM, nullptr, failure.getStatus());
            // Refused before anything of it was written: the others are saved without it.
            if (failure.getStatus() != VX_E_ARCHIVE_TOO_DEEP)
                return failure.getStatus();
            m_leftOut = true;
        }
        return VX_S_OK;
    }

    /// A field of the entry whose header begins at `offset` that is too long (an extra length one too large, say)
    /// takes the walk past the next local header that the old directory places; the walk goes back to it.
    void returnToPassedHeader(ZipScanStream& source, VXUINT64 offset)
    {
        const auto next = m_listed.upper_bound(offset);
        if (m_sourceSeeks && next != m_listed.end() && next->first < source.tell())
            source.seek(static_cast<VXINT64>(next->first), VX_SEEK_DIR_BEGIN, 0);
    }

    /// An entry that no directory describes: the new one takes the values of its local header, which begins at
    /// `from`.
    void copyUnlistedEntry(ZipScanStream& source, const ZipArchiveItemPtr& entry, std::pair<VXUINT32, VXUINT64> from)
    {
        // A masked header hides the entry's name, size and CRC, which only the encrypted directory holds.
        if (entry->hasGeneralFlags(ZIP_FLAG_ENCRYPT_CENTRAL))
            return leaveOut(*entry, VX_E_ZIP_STREAMING_FNE);
        const bool described = entry->hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR);
        // A header that agrees with an entry already kept, name, sizes and CRC, is a second copy of it, written by a
        // writer that retried: one is kept, and the copy named.
        if (isCopyOfKept(*entry)) {
            vxCheckAbort(m_progress.begin(entry, VX_PROGRESS_ADD_ITEM, nullptr, entry->getSize()));
            m_progress.end(entry, VX_PROGRESS_ADD_ITEM, nullptr, VX_E_ARCHIVE_DUPLICATE_ITEM);
            return passOver(source, *entry);
        }
        const std::pair claimedEnd(source.getSegment(), source.tell() + entry->getCompressSize());
        // A header that agrees with the next one that the old directory places, sizes and CRC too, is a copy of it:
        // the header and the first of its data, or all of them, written twice, which hold nothing of their own.
        if (!described && copiesNextListed(source.tell(), *entry))
            return;
        // Data that run into a header that the old directory places are not whole.
        if (!described && runsIntoNextEntry(source.tell(), entry->getCompressSize())) {
            leaveOut(*entry, VX_E_STREAM_ERROR);
            return passOver(source, *entry);
        }
        // Nor are data that end where those of an entry found damaged were to end: their header is a pattern in those
        // data, and each such header would otherwise copy, check and search again what was found damaged.
        if (!described && m_damagedEnds.contains(claimedEnd))
            return leaveOut(*entry, VX_E_STREAM_ERROR);
        // A local header tells nothing of the mode, and a made-up one would be taken for the writer's.
        entry->storeNoMode();
        keepStrongRecord(source, *entry);
        // A folder's data are dropped, and so need no end.
        const VXUINT32 copied = described && !dropsData(*entry) ? copyDescribedEntry(source, *entry, *entry)
                                                                : copyEntry(source, *entry, *entry);
        if (finishCopy(*entry, copied))
            m_copiedFrom.emplace(from, entry);
        else if (!described && (copied == VX_E_STREAM_ERROR || copied == VX_E_ARCHIVE_CHECKSUM))
            m_damagedEnds.insert(claimedEnd);
    }

    /// Strong encryption is described in the central header alone, which readers need to decrypt the entry; an entry
    /// copied by its local header takes that record from the decryption header at the start of its data.
    void keepStrongRecord(ZipScanStream& source, ZipArchiveItem& entry) const
    {
        if (!entry.isStrongEncrypted() || entry.findExtraField(ZIP_EXTRA_STRONG_ENCRYPTION))
            return;
        const VXBytes ahead = source.peek(ZipScanStream::kCapacity);
        // Sizes that follow the data leave their end unknown here.
        const VXBytes data = entry.hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR)
                                 ? ahead
                                 : ahead.first(std::min<VXUINT64>(ahead.size(), entry.getCompressSize()));
        if (data.empty())
            return;
        try {
            const bool renamed = entry.hasFlag(VX_ITEM_FLAG_RENAMED);
            entry.addExtraField(
                ZIP_EXTRA_STRONG_ENCRYPTION,
                ZipDecryptor::strongRecordOf(m_archive->getSession(), MemoryStream::createForReading(data), entry));
            // The record stands for what the header lost, and changes nothing that placing the entry should tell.
            if (!renamed)
                entry.setFlags(0, VX_ITEM_FLAG_RENAMED);
        } catch (const VXException& failure) {
            if (failure.getStatus() == VX_E_ABORT)
                throw;
            // A damaged decryption header: the check of the data names the entry.
        }
    }

    /// An entry that its old central header describes, and whose local header was found where it says. Where the
    /// two agree on everything that reading compares, the new archive keeps the central header, and so the name, the
    /// attributes and the records (a link's target, a strong cipher's) that only it holds.
    void copyListedEntry(ZipScanStream& source, ZipArchiveItem& listed, const ZipArchiveItem& local, VXUINT64 offset)
    {
        if (!listed.agreesWith(local) && !(dropsData(listed) && listed.agreesWith(*sizedAs(local, listed))))
            return copyMisnamedEntry(source, listed, local, offset);
        listed.takeLocalFields(local);
        // Bytes cut out of the data leave them overlapping the next entry's header, unless it is the size that the
        // directory gives that is wrong; a descriptor behind the data tells where they end.
        if (!runsIntoNextEntry(source.tell(), listed.getCompressSize())) {
            finishCopy(listed, copyEntry(source, listed, local));
        } else if (listed.hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR) && !dropsData(listed)) {
            finishCopy(listed, copyDescribedEntry(source, listed, local));
        } else {
            leaveOut(listed, VX_E_STREAM_ERROR);
            passOver(source, listed);
        }
    }

    /// The local header, with the sizes and the CRC of `listed`. Those of a folder, whose data are dropped, are
    /// not read, as extracting does not read them.
    static ZipArchiveItemPtr sizedAs(const ZipArchiveItem& local, const ZipArchiveItem& listed)
    {
        const ZipArchiveItemPtr sized = ZipArchiveItem::create(local);
        sized->setSize(listed.getSize());
        sized->setCompressSize(listed.getCompressSize());
        sized->setCheckSum(listed.getCheckSum());
        return sized;
    }

    /// An entry whose local header, which begins at `offset`, disagrees with its central one. Where the name is all
    /// that differs, in its bytes or in its length (which moves where the data begin), and the data that the central
    /// name's length places pass the central CRC, the entry is copied under its central name, and the name that the
    /// local header gave is said. Otherwise it is left out, and the walk goes on behind the local header as read.
    void copyMisnamedEntry(ZipScanStream& source, ZipArchiveItem& listed, const ZipArchiveItem& local, VXUINT64 offset)
    {
        const VXUINT64 behindHeader = source.tell();
        const ZipArchiveItemPtr renamed = m_sourceSeeks ? readUnderCentralName(source, listed, offset) : nullptr;
        if (!renamed || runsIntoNextEntry(source.tell(), listed.getCompressSize()) || !passesCheck(source, listed)) {
            if (m_sourceSeeks)
                source.seek(static_cast<VXINT64>(behindHeader), VX_SEEK_DIR_BEGIN, 0);
            return leaveOut(listed, VX_E_ZIP_LOCAL_HEADER);
        }
        vxCheckAbort(
            m_progress.result(&listed, VX_PROGRESS_INVALID_ITEM_NAME, local.getName(), VX_E_ARCHIVE_INVALID_NAME));
        listed.takeLocalFields(*renamed);
        finishCopy(listed, copyEntry(source, listed, *renamed));
    }

    /// The local header that begins at `offset`, read with the name of the central header `listed` in place of its
    /// own, and the source left at the data behind it. Empty where it then still disagrees with `listed`.
    static ZipArchiveItemPtr readUnderCentralName(ZipScanStream& source, ZipArchiveItem& listed, VXUINT64 offset)
    {
        ZipArchiveItem::HeaderInfo info;
        listed.getCentralHeaderSize(info, 0, VX_CP_OEM);
        const VXBytes name = info.m_nameData.bytes();
        source.seek(static_cast<VXINT64>(offset), VX_SEEK_DIR_BEGIN, 0);
        ByteReader fixed(source.peek(ZIP_LOCAL_HEADER_SIZE));
        if (fixed.remaining() < ZIP_LOCAL_HEADER_SIZE)
            return nullptr;
        VXBuffer header;
        ByteWriter(header).bytes(fixed.bytes(kNameSizeOffset));
        fixed.skip(sizeof(VXUINT16));
        const VXUINT16 extraSize = fixed.u16le();
        const VXUINT32 size = ZIP_LOCAL_HEADER_SIZE + name.size() + extraSize;
        const VXBytes whole = source.peek(size);
        if (size > ZipScanStream::kCapacity || whole.size() < size)
            return nullptr;
        ByteWriter(header)
            .u16le(static_cast<VXUINT16>(name.size()))
            .u16le(extraSize)
            .bytes(name)
            .bytes(whole.subspan(ZIP_LOCAL_HEADER_SIZE + name.size(), extraSize));
        source.skip(size);
        try {
            const ZipArchiveItemPtr local = ZipArchiveItem::create();
            local->readLocalHeader(vxCreateMemoryStream(header.data(), header.size()), 0, VX_CP_OEM);
            return listed.agreesWith(*local) ? local : nullptr;
        } catch (const VXException&) {
            return nullptr;
        }
    }

    /// Whether the data at the source's position expand to the size and the CRC that the central header `listed`
    /// gives; the source is back at them afterwards. Data that cannot be checked do not pass.
    bool passesCheck(VXStream& source, ZipArchiveItem& listed)
    {
        const VXUINT64 dataOffset = source.tell();
        const VXUINT32 segment = source.getSegment();
        const bool passed = checkData(*vxCreateSubStream(&source, listed.getCompressSize()), listed) == VX_S_OK;
        source.seek(static_cast<VXINT64>(dataOffset), VX_SEEK_DIR_BEGIN, segment);
        return passed;
    }

    /// Whether the stored data of the entry expand to the size and the CRC that it gives, as extracting them will
    /// require: `VX_S_OK`, `VX_E_ARCHIVE_CHECKSUM`, or one of `kUnchecked` that tells why they could not be checked.
    /// Encrypted data are decrypted with the keys that the run has, and are not checked without them. `stored` holds
    /// the entry's stored bytes and no more.
    VXUINT32 checkData(VXStream& stored, ZipArchiveItem& entry)
    {
        VXStreamPtr data(&stored);
        VXPtr<WinZipAesStream> authenticated;
        if (entry.isEncrypted()) {
            try {
                const VXPtr<VXArchiveContext> keys =
                    m_context ? VXPtr(m_context) : vxCreateArchiveContext(m_archive->getSession());
                data = ZipDecryptor(*keys, *m_archive).getDecryptStream(&stored, entry);
                authenticated = vx_qi<WinZipAesStream>(data);
            } catch (const VXException& failure) {
                if (failure.getStatus() == VX_E_ABORT)
                    throw;
                // A key that is not there, or a way of encryption that needs more than the entry holds.
                return isUnchecked(failure.getStatus()) ? failure.getStatus() : VX_S_SKIP_ENCRYPTED;
            }
        }
        try {
            const VX_COMPRESS_METHOD method = entry.getCompressMethodID();
            const VXStreamPtr expanded =
                method == VX_COMPRESS_METHOD_STORE
                    ? data
                    : VXStreamPtr(vxCreateEntryExtractStream(
                          data, {method, entry.getGeneralFlags(), entry.getSize(), entry.getCompressSize()}));
            if (!expanded)
                return VX_E_ZIP_UNSUPPORTED_METHOD;
            // The authentication code of AES covers the stored bytes, and stands for the CRC that AE-2 leaves out: one
            // that such an entry gives is a damaged field, which the copy writes as the 0 that it should be.
            const bool omitsCrc = authenticated && entry.getEncryptMethod(nullptr, nullptr) == VX_ENCRYPT_METHOD_AE2;
            const bool whole =
                expandsTo(*expanded, entry.getSize(), entry.isCRC32Valid() && !omitsCrc, entry.getCheckSum());
            const bool authentic = !authenticated || authenticated->getStatus() == VX_S_OK;
            return whole && authentic ? VX_S_OK : VX_E_ARCHIVE_CHECKSUM;
        } catch (const VXException& failure) {
            if (failure.getStatus() == VX_E_ABORT)
                throw;
            // Data that cannot be expanded are damaged; a method that is not known here may still be known elsewhere.
            return failure.getStatus() == VX_E_ZIP_UNSUPPORTED_METHOD ? VX_E_ZIP_UNSUPPORTED_METHOD
                                                                      : VX_E_ARCHIVE_CHECKSUM;
        }
    }

    /// Whether the data just copied to the target from `dataStart` on expand to what the entry says, as `checkData`
    /// answers; `held` are those bytes where they were all kept. Data that were not held, and were written where they
    /// cannot be read again, are not checked. The target is left at its end.
    VXUINT32 checkCopy(ZipArchiveItem& entry, VXUINT64 dataStart, std::optional<VXBytes> held)
    {
        const bool empty = entry.getCompressSize() == 0 && entry.getSize() == 0 && entry.getCheckSum() == 0;
        if (empty || (!held && (!m_readsBack || !(m_target.getStat() & VX_STREAM_SEEK))))
            return VX_S_OK;
        const VXUINT64 end = m_target.tell();
        VXStreamPtr copy;
        if (held && !held->empty()) {
            copy = MemoryStream::createForReading(*held);
        } else if (held) {
            copy = emptyStream();
        } else {
            m_target.seek(static_cast<VXINT64>(dataStart), VX_SEEK_DIR_BEGIN, 0);
            copy = &m_target;
        }
        // Expanding takes a while, in which the run may be ended.
        const ProgressStreamPtr stored = ProgressStream::create(m_context, m_archive);
        stored->reset(vxCreateSubStream(copy, entry.getCompressSize()), &entry, VX_PROGRESS_READ,
                      entry.getCompressSize(), nullptr);
        const VXUINT32 checked = checkData(*stored, entry);
        stored->close();
        if (!held)
            m_target.seek(static_cast<VXINT64>(end), VX_SEEK_DIR_BEGIN, 0);
        return checked;
    }

    /// Whether the entry is copied as a folder, without the data that some writers give even a folder.
    static bool dropsData(const ZipArchiveItem& entry)
    {
        // Attributes alone do not make a folder of an entry that holds a file's data.
        return entry.hasFlag(VX_ITEM_FLAG_FOLDER) && entry.getSize() == 0;
    }

    /// Where the walk goes on after an entry that was not copied: behind its header, so that the entries whose headers
    /// lie in what was taken for its data are found; past an archive that they hold, where `entry` gives their size.
    void resumeAt(ZipScanStream& source, std::pair<VXUINT32, VXUINT64> dataStart, const ZipArchiveItem* entry)
    {
        if (!m_sourceSeeks)
            return;
        source.seek(static_cast<VXINT64>(dataStart.second), VX_SEEK_DIR_BEGIN, dataStart.first);
        if (entry)
            passOver(source, *entry);
    }

    /// Stored data that hold an archive of their own (a .jar in a .war) are passed over as far as that archive goes:
    /// its entries are none of this archive's. The walk stands at the data of the entry, which was not copied.
    void passOver(ZipScanStream& source, const ZipArchiveItem& entry) const
    {
        if (m_sourceSeeks && vxZipHoldsPlainData(entry))
            source.skipArchive(entry.getCompressSize());
    }

    /// Expands no more than one byte past `size`, so that data that expand without end are soon refused. Some
    /// expanders only write what they expand into another stream.
    static bool expandsTo(VXStream& data, VXUINT64 size, bool hasCrc, VXUINT32 checkSum)
    {
        const VXPtr<VXHashStream> expanded = vxCreateHashStream(nullptr, nullptr, VX_HASH_ALG_CRC32);
        VXUINT64 written = 0;
        data.copyTo(expanded, size + 1, nullptr, &written);
        return written == size && (!hasCrc || expanded->getCheckSum(VX_HASH_ALG_CRC32) == checkSum);
    }

    /// Whether the entry was copied, checked or, as `copied` then says, not.
    bool finishCopy(ZipArchiveItem& entry, VXUINT32 copied)
    {
        m_progress.end(&entry, VX_PROGRESS_ADD_ITEM, nullptr, copied);
        const bool kept = isKept(copied);
        if (kept) {
            m_entries.emplace_back(&entry);
            if (!entry.hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR))
                m_kept.emplace(keyOf(entry), &entry);
        } else {
            m_leftOut = true;
        }
        return kept;
    }

    using EntryKey = std::tuple<VXUINT32, VXUINT64, VXUINT64, VXUINT32>;
    /// What tells a copy of an entry: its name's bytes, by their CRC, its sizes and its CRC.
    static EntryKey keyOf(const ZipArchiveItem& entry)
    {
        return {entry.storedNameCheck(), entry.getCompressSize(), entry.getSize(), entry.getCheckSum()};
    }

    /// Whether `local`, whose sizes its header gives, agrees with an entry already kept.
    bool isCopyOfKept(const ZipArchiveItem& local) const
    {
        if (local.hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR) || !local.storedNameCheck())
            return false;
        const auto [from, to] = m_kept.equal_range(keyOf(local));
        return std::any_of(from, to, [&](const auto& kept) { return kept.second->agreesWith(local); });
    }

    /// Where the walk meets a directory that its end records did not lead to (that of a split set, or one whose end
    /// is damaged), an entry that was copied from the place that a central header gives, and whose local header
    /// agrees with it, takes from it what only it holds.
    void adoptCentralHeader(ZipScanStream& source)
    {
        const ZipArchiveItemPtr central = peekCentralHeader(source);
        // Only the signature is passed over: what looked like a header may hide a local one in its fields.
        source.skip(ZIP_SIG_SIZE);
        if (!central)
            return;
        const auto found = m_copiedFrom.find(
            {central->getStreamSegment(VX_ITEM_POSITION_DATA), central->getStreamOffset(VX_ITEM_POSITION_DATA)});
        if (found == m_copiedFrom.end())
            return;
        ZipArchiveItem& copied = *found->second;
        m_copiedFrom.erase(found);
        const bool sameEnd =
            central->hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR) == copied.hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR);
        if (sameEnd && central->agreesWith(copied))
            copied.takeCentralRecords(*central);
    }

    /// Whether data of `size` bytes from `dataOffset` on would reach into a local header that the old directory
    /// places, or into that directory.
    bool runsIntoNextEntry(VXUINT64 dataOffset, VXUINT64 size) const
    {
        if (!m_sourceSeeks)
            return false;
        const auto next = m_headerOffsets.lower_bound(dataOffset);
        return next != m_headerOffsets.end() && size > *next - dataOffset;
    }

    /// Whether the next local header that the old directory places behind `dataOffset` is one of an entry that
    /// `local` agrees with, where neither has a descriptor.
    bool copiesNextListed(VXUINT64 dataOffset, const ZipArchiveItem& local) const
    {
        const auto next = m_listed.lower_bound(dataOffset);
        return next != m_listed.end() && !next->second->hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR) &&
               next->second->agreesWith(local);
    }

    /// Reports an entry that is not copied: the walk goes on behind its header.
    void leaveOut(ZipArchiveItem& entry, VXUINT32 reason)
    {
        vxCheckAbort(m_progress.begin(&entry, VX_PROGRESS_ADD_ITEM, nullptr, entry.getSize()));
        m_progress.end(&entry, VX_PROGRESS_ADD_ITEM, nullptr, reason);
        m_leftOut = true;
    }

    /// The old directory's entry whose local header begins at `offset`, or else one that was found nowhere that
    /// `local` describes; it is then no longer looked for.
    ZipArchiveItemPtr takeListed(VXUINT64 offset, const ZipArchiveItem& local)
    {
        ZipArchiveItemPtr entry;
        if (const auto found = m_listed.find(offset); found != m_listed.end()) {
            entry = found->second;
            m_listed.erase(found);
        } else if (ZipArchiveItemPtr described = m_unplaced.take(local)) {
            entry = std::move(described);
        } else {
            return nullptr;
        }
        m_listedMet = true;
        return entry;
    }

    /// Names each entry of the old directory whose local header the walk did not find whole: the signature or the
    /// fields before the name are damaged. Where no entry at all was met where the directory says, it is the directory
    /// that is wrong about where the archive begins.
    VXUINT32 reportUnfound()
    {
        if (!m_listedMet)
            return VX_S_OK;
        try {
            for (const auto& [offset, entry] : m_listed)
                leaveOut(*entry, VX_E_ZIP_LOCAL_HEADER);
            for (const ZipArchiveItemPtr& entry : m_unplaced.remaining())
                if (entry && !vxZipNamesTheTop(*entry))
                    leaveOut(*entry, VX_E_ZIP_LOCAL_HEADER);
        } catch (const VXException& failure) {
            return failure.getStatus();
        }
        return VX_S_OK;
    }

    /// Whether the descriptor behind an entry's data describes the same data as its central header does. Writers may
    /// leave the central CRC 0, as readers allow.
    static bool descriptorAgrees(const ZipArchiveItem& listed, const ZipArchiveItem& described)
    {
        return (listed.getCheckSum() == 0 || listed.getCheckSum() == described.getCheckSum()) &&
               listed.getCompressSize() == described.getCompressSize() && listed.getSize() == described.getSize();
    }

    void writeDirectory()
    {
        ZipCentralDirEnd end;
        end.setDirectoryOffset(m_target.tell());
        end.setItemCount(m_entries.size());
        end.setSegmentItemCount(m_entries.size());
        for (const ZipArchiveItemPtr& entry : m_entries) {
            // Where the descriptor gave the sizes only behind the data, or where the entry now lies, they may demand
            // more than was known before; what the local header was given is not lowered.
            entry->setVersionNeeded(entry->getVersionToExtract());
            ZipArchiveItem::HeaderInfo info;
            VXBuffer header;
            entry->getCentralHeaderSize(info, 0, VX_CP_OEM);
            entry->writeCentralHeader(header, info);
            vxWriteFully(&m_target, header);
        }
        end.setDirectorySize(m_target.tell() - end.getDirectoryOffset());
        if (m_comment) {
            end.setComment(m_comment->first);
            end.keepCommentBytes(m_comment->first, m_comment->second);
        }
        end.write(&m_target, false);
        m_target.flush();
        m_saved = true;
    }

    /// The central header that begins here, where a whole one does and fits what the walk can look ahead.
    static ZipArchiveItemPtr peekCentralHeader(ZipScanStream& source)
    {
        constexpr VXUINT32 kLengthsOffset = 28;
        ByteReader fixed(source.peek(ZIP_CENTRAL_HEADER_SIZE));
        if (fixed.remaining() < ZIP_CENTRAL_HEADER_SIZE)
            return nullptr;
        fixed.skip(kLengthsOffset);
        const VXUINT32 size = ZIP_CENTRAL_HEADER_SIZE + fixed.u16le() + fixed.u16le() + fixed.u16le();
        const VXBytes ahead = source.peek(size);
        if (size > ZipScanStream::kCapacity || ahead.size() < size)
            return nullptr;
        std::vector<VXBYTE> header(ahead.begin(), ahead.begin() + size);
        try {
            const ZipArchiveItemPtr central = ZipArchiveItem::create();
            central->readCentralHeader(vxCreateMemoryStream(header.data(), size), 0, VX_CP_OEM);
            return central;
        } catch (const VXException&) {
            return nullptr;
        }
    }

    /// Looks only at what lies before the name, so that a header that is passed over hides no real one.
    static bool mayBeHeader(ZipScanStream& source)
    {
        ByteReader fixed(source.peek(ZIP_LOCAL_HEADER_SIZE));
        if (fixed.remaining() < kFlagsOffset + sizeof(VXUINT16))
            return true; // Reading the header will tell.
        fixed.skip(kFlagsOffset);
        return (fixed.u16le() & ZIP_UNUSED_FLAGS) == 0;
    }

    /// The old directory's entry placed at a header that turned out to be no whole one is looked for elsewhere.
    void releaseListed(VXUINT64 offset)
    {
        if (const auto placed = m_listed.find(offset); placed != m_listed.end()) {
            m_unplaced.add(placed->second);
            m_listed.erase(placed);
        }
    }

    /// The size of the local header that begins here, name and extra field included, where its fixed part is there.
    static std::optional<VXUINT32> headerSize(ZipScanStream& source)
    {
        ByteReader fixed(source.peek(ZIP_LOCAL_HEADER_SIZE));
        if (fixed.remaining() < ZIP_LOCAL_HEADER_SIZE)
            return std::nullopt;
        fixed.skip(kNameSizeOffset);
        return ZIP_LOCAL_HEADER_SIZE + fixed.u16le() + fixed.u16le();
    }

    /// Whether the input goes on to the end of the local header that begins here, as far as the walk can look ahead.
    static bool holdsHeader(ZipScanStream& source)
    {
        const std::optional<VXUINT32> size = headerSize(source);
        return size && source.peek(*size).size() >= std::min(*size, ZipScanStream::kCapacity);
    }

    /// Whether another local header begins inside the name of the one that begins here.
    static bool runsIntoAnotherHeader(ZipScanStream& source)
    {
        return nameRunsIntoAnotherHeader(source.peek(ZipScanStream::kCapacity));
    }

    /// The local header at `offset` is not whole, for the reason given, and the entry that it begins has no name to
    /// give it; it is `lost` where no other header can stand for it.
    void reportCutHeader(VXUINT64 offset, const std::wstring& reason, bool lost)
    {
        const std::wstring remark = L"the local header at byte " + std::to_wstring(offset) + L" is cut short, as " +
                                    reason + L"; its entry was not read";
        vxCheckAbort(m_progress.result(nullptr, VX_PROGRESS_ARCHIVE_LAYOUT, remark.c_str(), VX_E_ZIP_LOCAL_HEADER));
        m_leftOut = m_leftOut || lost;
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

    /// Gives the entry its place in the new archive's tree, and reports that its copy begins.
    void beginCopy(ZipArchiveItem& entry)
    {
        // A folder holds no data: an entry with data is a file, whatever bit of its attributes says otherwise. Nor is
        // the MS-DOS folder bit kept beside a mode that makes a file, where readers that go by the bit would make a
        // folder of the file.
        if (!dropsData(entry))
            entry.makeFile();
        const VXString storedName = entry.getName();
        VXArchiveItem* placed = vx_qi<ArchiveFolder>(m_archive)->addItem(&entry, VX_INSERT_MAKE_UNIQUE);
        VX_RAISE_IF(!placed, VX_E_ARCHIVE_DUPLICATE_ITEM);
        // A name that another entry took, or that names nothing, is changed as for reading, and said so.
        if (placed->hasFlag(VX_ITEM_FLAG_RENAMED))
            vxCheckAbort(
                m_progress.result(placed, VX_PROGRESS_INVALID_ITEM_NAME, storedName, VX_E_ARCHIVE_INVALID_NAME));
        entry.pinStoredName();
        if (dropsData(entry))
            entry.dropData();
        vxCheckAbort(m_progress.begin(&entry, VX_PROGRESS_ADD_ITEM, nullptr, entry.getSize()));
    }

    /// Writes the entry's local header, with the local records of `local` (in `extra`), and with a ZIP64 record where
    /// it is `wide`, which makes the sizes of the descriptor behind the data 64 bits wide.
    void writeLocalHeader(ZipArchiveItem& entry, const ZipArchiveItem& local, const VXBuffer& extra, bool wide)
    {
        // Either header may claim a version that the data do not need, and readers then refuse the entry; nor may it
        // claim less than what the header holds demands.
        entry.setVersionNeeded(wide ? ZIP_VERSION_ZIP64 : ZIP_VERSION_DEFAULT);
        const VXUINT32 headerFlags = wide ? ZIP_HEADER_FULL_ZIP64 : 0;
        if (&entry == &local)
            entry.writeLocalHeader(&m_target, VX_EXTRA_DATA_LOCAL, headerFlags, VX_CP_OEM);
        else
            entry.writeLocalHeaderExtra(&m_target, extra, headerFlags, VX_CP_OEM);
    }

    /// Copies the entry's header, with the local records of `local`, and its data whole, or takes back what it wrote
    /// of them and answers why. A descriptor behind the data is copied where it agrees with the entry.
    VXUINT32 copyEntry(ZipScanStream& source, ZipArchiveItem& entry, const ZipArchiveItem& local)
    {
        const VXBuffer extra(local.extraField());
        const std::pair dataOffset(source.getSegment(), source.tell());
        // Placing it may make a folder of an entry whose name says it is one, and its data are then dropped.
        beginCopy(entry);
        // A ZIP64 record in the header makes the descriptor's sizes 64 bits wide, so it is kept.
        const bool described = entry.hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR) && !dropsData(entry);
        const bool wideDescriptor = described && local.hasLocalZip64();
        const VXUINT64 start = m_target.tell();
        VXUINT32 status = VX_S_OK;
        try {
            writeLocalHeader(entry, local, extra, wideDescriptor);
            const VXUINT64 size = entry.getCompressSize();
            const VXUINT64 dataStart = m_target.tell();
            const auto copy = vxMake<HoldingStream>(&m_target);
            const ProgressStreamPtr data = ProgressStream::create(m_context, m_archive);
            data->reset(&source, &entry, VX_PROGRESS_WRITE, size, nullptr);
            VXUINT64 read = 0;
            VXUINT64 written = 0;
            data->copyTo(copy, size, &read, &written);
            VX_RAISE_IF(written < read, VX_E_STREAM_FULL);
            data->close();
            // The header copied holds the sizes of data that is not all there: readers would find the entries
            // overlap, and the data that is there cannot pass its check.
            if (read < size)
                status = VX_E_STREAM_ERROR;
            else if (described)
                status = copyDescriptor(source, entry, wideDescriptor, {dataStart, copy->held()});
            else
                status = checkCopy(entry, dataStart, copy->held());
        } catch (const VXException&) {
            takeBack(entry, start);
            throw;
        }
        if (!isKept(status)) {
            takeBack(entry, start);
            resumeAt(source, dataOffset, &entry);
        }
        return status;
    }

    /// Copies the descriptor behind the data of an entry whose size the directory gives, and checks the data, copied
    /// to the target from where `copied` says on and held there where they fit; answers as `checkData` does, or
    /// `VX_E_ZIP_LOCAL_HEADER` where the descriptor is not there, or disagrees with the directory about data that
    /// cannot be checked. A descriptor that agrees with the directory has only to be there. Of two that disagree, the
    /// data decide: where they pass the directory's check, it is the descriptor that is damaged, and the copy is given
    /// one written anew from the directory, which `VX_E_ZIP_DATA_DESCRIPTOR` says; where they pass the descriptor's,
    /// extracting goes by it, and so does the copy.
    VXUINT32 copyDescriptor(ZipScanStream& source, ZipArchiveItem& entry, bool wide,
                            std::pair<VXUINT64, std::optional<VXBytes>> copied)
    {
        const ZipArchiveItemPtr descriptor = ZipArchiveItem::create();
        if (descriptor->readDataDescriptor(&source, wide, entry) == 0)
            return VX_E_ZIP_LOCAL_HEADER;
        VXUINT32 status = VX_S_OK;
        if (descriptorAgrees(entry, *descriptor)) {
            entry.setCheckSum(descriptor->getCheckSum());
            status = checkCopy(entry, copied.first, copied.second);
        } else if (const VXUINT32 checked = checkCopy(entry, copied.first, copied.second); checked == VX_S_OK) {
            status = VX_E_ZIP_DATA_DESCRIPTOR;
        } else if (isUnchecked(checked)) {
            return VX_E_ZIP_LOCAL_HEADER;
        } else {
            const ZipArchiveItemPtr described = ZipArchiveItem::create(entry);
            described->setCheckSum(descriptor->getCheckSum());
            described->setSize(descriptor->getSize());
            // Data that pass neither check are damaged, whatever their descriptor gives.
            if (descriptor->getCompressSize() != entry.getCompressSize() ||
                checkCopy(*described, copied.first, copied.second) != VX_S_OK)
                return checked;
            entry.setCheckSum(descriptor->getCheckSum());
            entry.setSize(descriptor->getSize());
        }
        if (isKept(status))
            entry.writeDataDescriptor(&m_target);
        return status;
    }

    /// As `copyEntry`, for an entry whose CRC and sizes follow its data, and whose size no directory gives, or not
    /// one that can be: the data end where a descriptor begins that gives their size, and their CRC where the stored
    /// bytes are the plain data, and the entry takes its values from that descriptor, which is copied too.
    VXUINT32 copyDescribedEntry(ZipScanStream& source, ZipArchiveItem& entry, const ZipArchiveItem& local)
    {
        const VXUINT64 dataOffset = source.tell();
        const VXUINT32 dataSegment = source.getSegment();
        // Writing the header changes what the entry knows of the header last seen.
        const bool wideDescriptor = local.hasLocalZip64();
        const VXBuffer extra(local.extraField());
        beginCopy(entry);
        const VXUINT64 start = m_target.tell();
        // Data that the bytes behind are known to end nowhere are searched in no bytes at all, and so end as they
        // would have ended there.
        const VXPtr<ZipScanStream> searched =
            !m_sourceSeeks || m_descriptorEnds.mayEnd(source, dataSegment, dataOffset, vxZipHoldsPlainData(entry))
                ? VXPtr(&source)
                : ZipScanStream::create(emptyStream());
        try {
            // A ZIP64 record in the header makes the descriptor's sizes 64 bits wide, so it is kept.
            writeLocalHeader(entry, local, extra, wideDescriptor);
            const VXUINT64 dataStart = m_target.tell();
            const auto copy = vxMake<HoldingStream>(&m_target);
            const auto described = vxMake<ZipDataSubStream>(searched, wideDescriptor, vxZipHoldsPlainData(entry));
            const ProgressStreamPtr data = ProgressStream::create(m_context, m_archive);
            data->reset(described, &entry, VX_PROGRESS_WRITE, 0, nullptr);
            VXUINT64 read = 0;
            VXUINT64 written = 0;
            data->copyTo(copy, VX_COPY_ALL, &read, &written);
            VX_RAISE_IF(written < read, VX_E_STREAM_FULL);
            data->close();
            if (described->takeDescriptor(entry)) {
                // Data whose CRC the descriptor contradicts are damaged, and not copied.
                const VXUINT32 checked =
                    described->contradictsCrc() ? VX_E_ARCHIVE_CHECKSUM : checkCopy(entry, dataStart, copy->held());
                if (checked != VX_S_OK && !isUnchecked(checked)) {
                    takeBack(entry, start);
                    return checked;
                }
                entry.writeDataDescriptor(&m_target);
                return checked;
            }
        } catch (const VXException& failure) {
            takeBack(entry, start);
            if (failure.getStatus() != VX_E_ZIP_TRUNCATED)
                throw;
            // The headers behind, written again by a writer that retried, say, would each read the same bytes in vain.
            m_descriptorEnds.noteNoEnd(dataSegment, dataOffset);
            return endsNowhere(source, entry, {dataSegment, dataOffset});
        }
        takeBack(entry, start);
        return VX_E_ZIP_LOCAL_HEADER;
    }

    /// No descriptor follows the data that begin at `dataStart` up to the end of the input: the entries behind this
    /// one are looked for in what was taken for its data, except in an archive stored in them, which goes as far as
    /// the input, or as far as its end records.
    VXUINT32 endsNowhere(ZipScanStream& source, const ZipArchiveItem& entry, std::pair<VXUINT32, VXUINT64> dataStart)
    {
        resumeAt(source, dataStart, nullptr);
        if (m_sourceSeeks && vxZipHoldsPlainData(entry))
            source.skipArchive(VXUINT64_MAX);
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
    std::optional<std::pair<VXString, VXBuffer>> m_comment; ///< The source's archive comment, as text and as stored.
    std::map<VXUINT64, ZipArchiveItemPtr> m_listed; ///< Those of the old directory whose local header was not met yet.
    UnplacedEntries m_unplaced;                     ///< Those of the old directory found nowhere that it says.
    std::set<VXUINT64> m_headerOffsets; ///< Where the old directory's local headers were found, and where it begins.
    /// The entries copied by their local headers alone, by the segment and offset where those begin.
    std::map<std::pair<VXUINT32, VXUINT64>, ZipArchiveItemPtr> m_copiedFrom;
    /// Where the data of the entries that were found damaged were to end, by segment and offset.
    std::set<std::pair<VXUINT32, VXUINT64>> m_damagedEnds;
    ZipDescriptorIndex m_descriptorEnds;               ///< Where data whose descriptor never came end nowhere either.
    std::multimap<EntryKey, ZipArchiveItemPtr> m_kept; ///< The entries copied whose sizes their headers give.
    bool m_listedMet = false;
    bool m_sourceSeeks = false;
    bool m_saved = false;
    bool m_leftOut = false; ///< An entry was found but not copied whole.
    const bool m_readsBack;
};

class ZipFix final : public VXZipFix {
public:
    explicit ZipFix(VXSession* session) : m_session(session) {}

    VXUINT32 fixArchive(VXArchiveContext* context, VXStream* pSource, VXStream* pTarget) override
    {
        VX_RAISE_IF(!pSource || !pTarget, VX_E_INVALID_PARAMETER);
        return Repair(m_session, context, *pTarget).convert(*pSource);
    }

    VXUINT32 fixArchiveFile(VXArchiveContext* context, VXCSTR sourceName, VXCSTR namedTarget) override
    try {
        // A link is followed, as an archive's is, so that the file it leads to takes the repair, and not the link.
        VXString resolvedTarget;
        g_pFileSystem->getFullPath(resolvedTarget, namedTarget);
        const VXCSTR targetName = resolvedTarget;
        const auto set = ZipMultiStream::create(context, sourceName, nullptr, VXUINT64_MAX,
                                                ZipMultiStream::FLAG_SEARCH_LAST, nullptr, nullptr);
        if (!set->openSegment(0) || isReadAsSource(*set, targetName))
            return VX_E_FILE_ACCESS_DENIED;
        if (isSpecialFile(targetName))
            return fixInto(context, *set, sourceName, targetName);

        // Written as an archive is: the new file has no name until it is whole, and then takes that of the target,
        // which stays as it was until then, whatever ends the run.
        VXUINT32 status = VX_S_OK;
        const VXPtr<FileStream> target = vx_qi<FileStream>(FileStream::createNamelessSibling(targetName, &status));
        if (!target)
            return VX_E_FILE_ACCESS_DENIED;
        ScopeExit removeTarget([&target] { target->discard(); });
        Repair repair(m_session, context, *target);
        status = convert(repair, *set, sourceName);
        if (!repair.isSaved())
            return status;
        // Those who may not read the archive may not read its repaired copy either, so the copy takes the archive's
        // permissions, less what the umask withholds from any new file.
        const VXStat permissions = permissionsOf(sourceName);
        if (target->nameless()) {
            target->setFileStat(permissions, VX_SET_STAT_IGNORE_UMASK);
            vxReplaceArchiveFileBy(context, repair.archive(), targetName, *target, VX_FILE_WIPE_NONE);
        } else {
            target->close();
            g_pFileSystem->setFileStat(target->getFileName(), permissions, VX_SET_STAT_IGNORE_UMASK);
            vxReplaceArchiveFile(context, repair.archive(), targetName, target->getFileName(), &permissions,
                                 VX_FILE_WIPE_NONE);
        }
        removeTarget.dismiss();
        target->close();
        return status;
    } catch (const VXException& failure) {
        return failure.getStatus();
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

    /// Where the named file is the last part of a split set whose first part is not there, the offset of the first
    /// local header that its directory places in it, or else of that directory: what comes before is the end of an
    /// entry that begins in an earlier part, and no header of this archive.
    static std::optional<VXUINT64> lastPartStart(const ZipMultiStream& set, VXCSTR name)
    {
        const VXCSTR first = set.getSegmentName(0);
        const auto identity = [](VXCSTR file) { return FileSystem::getFileIdentity(file, FileSystem::Links::follow); };
        const VXStreamPtr file = openAlone(name);
        try {
            ZipCentralDirEnd end;
            const bool firstIsThere = identity(first) != identity(name) && openAlone(first);
            if (!file || firstIsThere || !end.read(file, true) || end.getSegment() == 0 || end.isDirectoryCoded())
                return std::nullopt;
            const VXUINT64 size = std::min<VXUINT64>(end.getDirectorySize(), end.getRecordOffset());
            VXUINT64 start = end.getRecordOffset() - size;
            std::vector<VXBYTE> directory(std::min(size, kLargestDirectoryRead));
            file->seek(static_cast<VXINT64>(start), VX_SEEK_DIR_BEGIN, 0);
            directory.resize(file->read(directory.data(), static_cast<VXUINT32>(directory.size())));
            const VXStreamPtr headers = vxCreateMemoryStream(
                directory.data(), static_cast<VXUINT32>(std::max<std::size_t>(directory.size(), 1)));
            for (VXUINT64 read = 0; ByteReader(std::span(directory).subspan(read)).startsWith(ZIP_CENTRAL_SIG);
                 read = headers->tell()) {
                const ZipArchiveItemPtr entry = ZipArchiveItem::create();
                entry->readCentralHeader(headers, 0, VX_CP_OEM);
                if (entry->getStreamSegment(VX_ITEM_POSITION_DATA) == end.getSegment())
                    start = std::min(start, entry->getStreamOffset(VX_ITEM_POSITION_DATA));
            }
            return start;
        } catch (const VXException&) {
            return std::nullopt;
        }
    }

    /// What the directory of a whole archive says, where it can be read and tells it plainly; nothing otherwise.
    static ListedEntries listedEntries(VXStream& file)
    {
        try {
            ZipCentralDirEnd end;
            if (!end.read(&file, true) || end.getSegment() != 0 || end.isDirectoryCoded())
                return {};
            const VXUINT64 size = end.getDirectorySize();
            const VXUINT64 record = end.getRecordOffset();
            // The directory ends where the end records begin; data in front of the archive moves both alike. Where the
            // headers from its recorded offset on reach the end records, a size that is short, or a header written
            // twice, leaves none of them out.
            const VXUINT64 at = record - std::min(size, record);
            const VXUINT64 offset = end.getDirectoryOffset();
            if (offset < at) {
                if (ListedEntries listed = listedFrom(file, offset, record - offset, offset); !listed.byOffset.empty())
                    return listed;
            }
            return listedFrom(file, at, size, offset);
        } catch (const VXException&) {
            return {}; // A damaged directory is what a repair is for: every byte is searched.
        }
    }

    /// The entries of the `size` bytes of directory at `at`, which its end record places at `recorded`.
    static ListedEntries listedFrom(VXStream& file, VXUINT64 at, VXUINT64 size, VXUINT64 recorded)
    {
        if (size == 0 || size > kLargestDirectoryRead)
            return {};
        std::vector<VXBYTE> directory(size);
        file.seek(static_cast<VXINT64>(at), VX_SEEK_DIR_BEGIN, 0);
        if (file.read(directory.data(), static_cast<VXUINT32>(size)) != size)
            return {};
        const VXINT64 shift = static_cast<VXINT64>(at) - static_cast<VXINT64>(recorded);
        ListedEntries listed = placeEntries(file, readDirectory(directory), shift);
        if (isStoredInEntry(file, listed.byOffset.empty() ? std::nullopt : std::optional(listed.start), at))
            return {};
        // Those found nowhere that the directory says may lie anywhere in front of those that were.
        if (!listed.unplaced.empty() && !listed.byOffset.empty())
            listed.start = std::min(listed.start, ZipCentralDirEnd::firstLocalHeader(&file, at).value_or(listed.start));
        listed.directoryStart = at;
        return listed;
    }

    /// The entries of a directory; nothing unless every central header reads. The directory's signature may stand
    /// behind them.
    static std::vector<ZipArchiveItemPtr> readDirectory(std::span<VXBYTE> directory)
    {
        const VXStreamPtr headers = vxCreateMemoryStream(directory.data(), static_cast<VXUINT32>(directory.size()));
        std::vector<ZipArchiveItemPtr> entries;
        VXUINT64 read = 0;
        for (; ByteReader(std::span(directory).subspan(read)).startsWith(ZIP_CENTRAL_SIG); read = headers->tell()) {
            const ZipArchiveItemPtr entry = ZipArchiveItem::create();
            entry->readCentralHeader(headers, 0, VX_CP_OEM);
            if (entry->getStreamSegment(VX_ITEM_POSITION_DATA) != 0)
                return {};
            entries.push_back(entry);
        }
        // A length that is damaged (a name's, say) ends the headers before the directory does: those behind it are
        // not read, and the one that it belongs to is not what was written.
        const bool whole = read == directory.size() ||
                           ByteReader(std::span(directory).subspan(read)).startsWith(ZIP_CENTRAL_SIGNATURE_SIG);
        return whole ? entries : std::vector<ZipArchiveItemPtr>();
    }

    /// Finds the local header of each entry. Bytes put in or cut out before the directory move the entries behind
    /// the place alone, so each is looked for both where the directory's own position says, moved by `shift`, and
    /// where its offset says.
    static ListedEntries placeEntries(VXStream& file, const std::vector<ZipArchiveItemPtr>& entries, VXINT64 shift)
    {
        ListedEntries listed{.start = VXUINT64_MAX};
        std::vector<std::pair<VXUINT64, ZipArchiveItemPtr>> disagreeing;
        for (const ZipArchiveItemPtr& entry : entries) {
            const auto recorded = static_cast<VXINT64>(entry->getStreamOffset(VX_ITEM_POSITION_DATA));
            const std::optional<std::pair<VXUINT64, bool>> found =
                placeEntry(file, *entry, {recorded + shift, recorded},
                           [&](VXUINT64 offset) { return listed.byOffset.contains(offset); });
            if (!found) {
                listed.unplaced.push_back(entry);
                continue;
            }
            listed.byOffset.emplace(found->first, entry);
            if (!found->second)
                disagreeing.emplace_back(found->first, entry);
        }
        // A header that another entry of the directory agrees with is that entry's, where headers were written more
        // than once: the entry placed there for want of its own is looked for elsewhere.
        const UnplacedEntries all(entries);
        for (const auto& [offset, entry] : disagreeing) {
            const ZipArchiveItemPtr local = localHeaderAt(file, static_cast<VXINT64>(offset));
            const ZipArchiveItemPtr owner = all.find(*local);
            if ((owner && owner != entry) || isCutByAnother(file, offset)) {
                listed.byOffset.erase(offset);
                listed.unplaced.push_back(entry);
            }
        }
        for (const auto& [offset, entry] : listed.byOffset)
            listed.start = std::min(listed.start, offset);
        if (listed.byOffset.empty())
            return entries.empty() ? ListedEntries() : ListedEntries{.unplaced = std::move(listed.unplaced)};
        return listed;
    }

    /// The first of the `offsets` where a local header that agrees with the entry begins, or else the first where
    /// any begins, so that the walk names the entry as damaged there; and whether it agrees.
    template <typename Taken>
    static std::optional<std::pair<VXUINT64, bool>>
    placeEntry(VXStream& file, const ZipArchiveItem& entry, std::initializer_list<VXINT64> offsets, const Taken& taken)
    {
        std::optional<std::pair<VXUINT64, bool>> disagreeing;
        std::optional<VXINT64> tried;
        for (const VXINT64 offset : offsets) {
            if (offset < 0 || offset == tried || taken(static_cast<VXUINT64>(offset)))
                continue;
            tried = offset;
            const ZipArchiveItemPtr local = localHeaderAt(file, offset);
            if (local && entry.agreesWith(*local))
                return std::pair(static_cast<VXUINT64>(offset), true);
            if (local && !disagreeing)
                disagreeing.emplace(static_cast<VXUINT64>(offset), false);
        }
        return disagreeing;
    }

    /// Whether the directory at `directory`, whose first entry begins at `start` where one was found, lies in the
    /// data of an entry that holds an archive of their own. A directory whose entries begin at the first local header
    /// is the archive's: those of an archive in an entry's data begin behind that entry's header. Only for another is
    /// the walk over the headers in front of it made, which is long where their sizes are in descriptors.
    static bool isStoredInEntry(VXStream& file, std::optional<VXUINT64> start, VXUINT64 directory)
    {
        const std::optional<VXUINT64> first = ZipCentralDirEnd::firstLocalHeader(&file, directory);
        return first && *first != start && ZipCentralDirEnd::liesInEntryData(&file, *first, directory);
    }

    /// Whether the name or extra field of the local header at `offset` holds the signature of another, as the first
    /// bytes of a header written again in front of it do.
    static bool isCutByAnother(VXStream& file, VXUINT64 offset)
    {
        VXBuffer header;
        file.seek(static_cast<VXINT64>(offset), VX_SEEK_DIR_BEGIN, 0);
        if (!vxZipReadInto(header, &file, ZIP_LOCAL_HEADER_SIZE))
            return false;
        VXBuffer name;
        // What the input holds of it, and of a signature that begins in its last bytes.
        static_cast<void>(
            vxZipReadInto(name, &file, ByteReader(header.bytes().subspan(kNameSizeOffset)).u16le() + ZIP_SIG_SIZE - 1));
        ByteWriter(header).bytes(name.bytes());
        return nameRunsIntoAnotherHeader(header.bytes());
    }

    /// The local header that begins at `offset`, where one does.
    static ZipArchiveItemPtr localHeaderAt(VXStream& file, VXINT64 offset)
    {
        try {
            file.seek(offset, VX_SEEK_DIR_BEGIN, 0);
            const ZipArchiveItemPtr local = ZipArchiveItem::create();
            local->readLocalHeader(&file, 0, VX_CP_OEM);
            return local;
        } catch (const VXException&) {
            return nullptr;
        }
    }

    static VXStreamPtr openAlone(VXCSTR name)
    {
        VXUINT32 status = VX_S_OK;
        return vxCreateFileStream(name, VX_OPEN_FOR_READ, VX_SHARE_READ, VX_OPEN_EXISTING, &status);
    }

    /// The repair itself, of the set or, where it is to be read by itself, of the named file; the target is complete
    /// when it returns.
    static VXUINT32 convert(Repair& repair, ZipMultiStream& set, VXCSTR sourceName)
    {
        const std::optional<VXUINT64> partStart = lastPartStart(set, sourceName);
        const bool alone = partStart || isAlone(set, sourceName);
        const VXStreamPtr source = alone ? openAlone(sourceName) : VXStreamPtr(&set);
        ListedEntries listed = alone && source && !partStart ? listedEntries(*source) : ListedEntries();
        if (partStart)
            listed.start = *partStart;
        const VXUINT32 status = source ? repair.convert(*source, std::move(listed)) : VX_E_FILE_ACCESS_DENIED;
        repair.flush(); // What was held back for the file is written now, and may not fit.
        return status;
    }

    /// Into a device or pipe, which is written as it is.
    VXUINT32 fixInto(VXArchiveContext* context, ZipMultiStream& set, VXCSTR sourceName, VXCSTR targetName)
    {
        VXUINT32 status = VX_S_OK;
        const VXStreamPtr target =
            vxCreateFileStream(targetName, VX_OPEN_FOR_WRITE, VX_SHARE_NONE, VX_OPEN_EXISTING, &status);
        if (!target)
            return VX_E_FILE_ACCESS_DENIED;
        Repair repair(m_session, context, *target, false);
        status = convert(repair, set, sourceName);
        target->close();
        return status;
    }

    /// Whether the file would be read as a part of the source.
    static bool isReadAsSource(const ZipMultiStream& source, VXCSTR name)
    {
        const auto identity = FileSystem::getFileIdentity(name, FileSystem::Links::follow);
        return identity && source.mayRead(*identity);
    }

    /// Whether the name leads to something that is there and is no regular file: a device or a pipe.
    static bool isSpecialFile(VXCSTR name)
    {
        struct stat status {};
        return stat(vxNarrow(name).c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
    }

    /// The read and write permissions of the archive under the umask, where they can be told; else those of a new
    /// file.
    static VXStat permissionsOf(VXCSTR sourceName)
    {
        struct stat archive {};
        VXStat permissions;
        if (stat(vxNarrow(sourceName).c_str(), &archive) == 0) {
            const mode_t mode = archive.st_mode & DEFFILEMODE & ~FileSystem::getCreationMask();
            permissions.setAttributes(vxAttributesOfMode(S_IFREG | mode));
            permissions.setUsageMask(VX_STAT_ATTRIBUTES);
        }
        return permissions;
    }

    const VXPtr<VXSession> m_session;
};

} // namespace

VXPtr<VXZipFix> vxCreateZipFix(VXSession* pSession)
{
    VX_RAISE_IF(!pSession, VX_E_INVALID_PARAMETER);
    return vxMake<ZipFix>(pSession);
}
