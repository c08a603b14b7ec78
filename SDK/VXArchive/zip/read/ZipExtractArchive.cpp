// ZipExtractArchive: opening an archive, and what it answers about itself.

#include "zip/read/ZipExtractArchive.h"

#include "engine/ArchiveProgress.h"
#include "zip/read/ZipDirectoryLoader.h"
#include "zip/read/ZipMultiStream.h"
#include "zip/read/ZipScanStream.h"
#include "zip/security/ZipDecryptor.h"

#include <Arcavel/VXCompressStream.h>
#include <Arcavel/VXStreamFactory.h>

#include <algorithm>

namespace {

// Each wrapper costs one more nested loadDirectoryEx call, so this bounds the recursion. Depths 0
// to 63 may open an inner archive; a wrapper met at depth 64 raises.
constexpr VXUINT32 kMaxWrappers = 64;

/// The failures that leave an archive unusable even when its whole directory has been read.
bool isFatal(VXUINT32 status)
{
    // Both ranges are inclusive and rest on the numeric order of the status codes, so a code added
    // between their ends becomes fatal too.
    return (status >= VX_S_NEED_PASSWORD && status <= VX_S_SKIP_ENCRYPTED) ||
           (status >= VX_E_CRYPTO_ERROR && status <= VX_E_CRYPTO_FIPS_MODE) || status == VX_E_ABORT ||
           status == VX_E_UNKNOWN_EXCEPTION || status == VX_E_ZIP_UNSUPPORTED_METHOD;
}

// Stored data is handed back as it is. Any other method must be able to extract as a stream,
// because the directory is read forward from the result without being unpacked first.
VXStreamPtr expandDirectory(VXStream* stored, VX_COMPRESS_METHOD method)
{
    if (method == VX_COMPRESS_METHOD_STORE)
        return stored;
    VX_RAISE_IF(!(VXCompressMethod::getCapabilities(method) & VX_COMPRESS_CAN_STREAM_EXTRACT),
                VX_E_ZIP_UNSUPPORTED_METHOD, "!pExtract.isValid()");
    return vxCreateEntryExtractStream(stored, {method, 0, VX_COPY_ALL}, VX_COMPRESS_OPTION_STREAMING);
}

} // namespace

ExtractArchivePtr vxCreateZipReader(VXSession*, VX_ARCHIVE_TYPE)
{
    return ZipExtractArchive::create();
}

VXPtr<ZipExtractArchive> ZipExtractArchive::create()
{
    return vxMake<ZipExtractArchive>();
}

// m_signatures stays null here because it needs the session, which arrives with initialize();
// getInterface() checks for that state.
ZipExtractArchive::ZipExtractArchive()
    : m_end(vxMake<ZipCentralDirEnd>()), m_extraData(vxMake<ZipCentralExtraData>()), m_cryptInfo(CryptInfo::create())
{}

ZipExtractArchive::~ZipExtractArchive() = default;

void ZipExtractArchive::initialize(VXSession* session, VXArchiveOptions* options, VXItemOptions* itemOptions,
                                   VXStream* stream, ArchiveRootFolder* rootFolder)
{
    ExtractArchive::initialize(session, options, itemOptions, stream, rootFolder);
    m_signatures = ZipDS::create(session);
}

// A stream that cannot seek is accepted and only marked as sequential; a null one raises.
VXBOOL ZipExtractArchive::initializeStream(VXStream* stream)
{
    VX_RAISE_IF(!stream, VX_E_INVALID_PARAMETER, "pStream == __null");
    if (!(stream->getStat() & VX_STREAM_SEEK))
        m_flags |= VX_ARCHIVE_FLAG_SEQUENTIAL;
    setSourceStream(stream);
    return true;
}

// Fills the reader from records that the caller already holds instead of parsing them from the
// stream. The end records and extra data are copied by value, while the signatures object is the
// caller's own and is shared from here on.
void ZipExtractArchive::adoptWritten(ZipDS& signatures, const ZipCentralDirEnd& end,
                                     const ZipCentralExtraData& extraData, CryptoMethod* centralMethod,
                                     bool containsVXAV)
{
    m_signatures = &signatures;
    *m_end = end;
    *m_extraData = extraData;
    m_centralMethod = centralMethod;
    if (centralMethod)
        m_cryptInfo->setInfo(*centralMethod);
    else
        m_cryptInfo = vxCreateCryptInfo(this);
    // A normal load passes entries to m_authenticity while reading the headers. No header is read
    // here, so the tree is walked instead and must already hold its entries.
    if (containsVXAV) {
        for (VXArchiveItem* item : ItemRange::tree(this)) {
            if (const auto* entry = vx_qi<ZipArchiveItem>(item))
                m_authenticity.processItem(*entry);
        }
    }
    // Has to follow the assignment to *m_end, whose segment number it reads.
    noteSegments();
}

// Sets the spanned flag only if the source is a multi-volume stream in span mode and the end
// records lie beyond segment 0. It never clears the flag, and needs the end records to be loaded.
void ZipExtractArchive::noteSegments()
{
    const auto* volumes = vx_qi<ZipMultiStream>(getSourceStream());
    if (volumes && m_end->getSegment() > 0 && (volumes->getFlags() & ZipMultiStream::FLAG_SPAN))
        m_flags |= VX_ARCHIVE_FLAG_SPANNED;
}

VXBOOL ZipExtractArchive::loadDirectory(VXArchiveContext* context)
{
    return loadDirectoryEx(context, VXDate(), 0);
}

// Returns false if no end records could be loaded, but raises if they ask for a newer version than
// this reader knows. The version is checked before the comment and segment count are taken over.
bool ZipExtractArchive::loadEndRecords(VXArchiveContext* context)
{
    const VXStreamPtr source = getSourceStream();
    auto* volumes = vx_qi<ZipMultiStream>(source);
    if (!(volumes ? volumes->loadCentralDirEnd(*m_end) : m_end->read(source, true)))
        return false;

    if (const VXBYTE version = vxZipVersionOf(m_end->getVersionToExtract()); version > ZIP_VERSION_CURRENT) {
        // The answer to this result is ignored: the load fails whatever the context replies.
        ArchiveProgress(context, this).result(nullptr, VX_PROGRESS_VERSION_CHECK, nullptr, version);
        vxRaise(VX_E_ZIP_UNSUPPORTED_VERSION);
    }
    setComment(m_end->getComment());
    // Segment numbers start at 0, so end records in segment 2 mean a set of three.
    m_pRootFolder->setSegmentCount(m_end->getSegment() + 1);
    noteSegments();
    return true;
}

/// `depth` counts the wrappers around this archive, and `date` is when the innermost of them proves it existed.
bool ZipExtractArchive::loadDirectoryEx(VXArchiveContext* context, VXDate date, VXUINT32 depth)
{
    if (!loadEndRecords(context))
        return false;

    // Only the outermost archive reports its begin and end here. The loader still gets the real
    // context at every depth, since an encrypted directory cannot be read without one.
    const ArchiveProgress progress(depth == 0 ? context : nullptr, this);
    // Tells the catch block whether a failure may be survived: once the listing is whole, a
    // non-fatal error is reported through end() and the load still succeeds.
    bool listingIsWhole = false;
    VXUINT32 verdict = VX_S_OK;
    std::vector<std::pair<VXString, VXUINT32>> remarks;
    try {
        verdict = vxCheckAbort(progress.begin(nullptr, VX_PROGRESS_DIR_LOAD, nullptr, m_end->getItemCount()));
        ZipDirectoryLoader loader(*this, context);
        loader.loadCentralDirectory();
        // For a plain archive the tree is complete at this point, so a signature that fails in
        // finish() does not cost the listing. A wrapper lists just its container entry, so it
        // counts as whole only after the inner archive has loaded.
        listingIsWhole = !m_signatures->hasStatus(ZipDS::STATUS_WRAPPER);
        loader.finish(date);
        // Taken after finish(), which adds the remarks about moved entries and layout.
        remarks = loader.takeRemarks();
        openWrappedArchive(context, depth);
        listingIsWhole = true;
        if (depth == 0)
            reportVXDSStatus(context);
    } catch (...) {
        const VXUINT32 status = vxCurrentExceptionStatus();
        progress.end(nullptr, VX_PROGRESS_DIR_LOAD, nullptr, status);
        if (!listingIsWhole || isFatal(status))
            throw;
        return true;
    }
    progress.end(nullptr, VX_PROGRESS_DIR_LOAD, nullptr, VX_S_OK);
    // This runs outside the try block, so an abort here leaves the method without a second end().
    for (const auto& [remark, status] : remarks)
        vxCheckAbort(progress.result(nullptr, VX_PROGRESS_ARCHIVE_LAYOUT, remark.c_str(), status));
    // A fatal answer to begin() is held back until the directory has been read and end() reported,
    // and only then raised.
    if (isFatal(verdict))
        vxRaise(verdict);
    return true;
}

// Does nothing unless the archive is marked as a wrapper and its single entry is stored
// uncompressed under the expected name. Otherwise it loads that entry as an archive of its own,
// which may again be a wrapper.
void ZipExtractArchive::openWrappedArchive(VXArchiveContext* context, VXUINT32 depth)
{
    if (!m_signatures->hasStatus(ZipDS::STATUS_WRAPPER) || m_end->getItemCount() != 1)
        return;
    VXArchiveItem* data = findItem(kWrappedName, VX_ITEM_FLAG_NON_FOLDER);
    if (!data || data->getCompressMethodID() != VX_COMPRESS_METHOD_STORE)
        return;
    VX_RAISE_IF(depth >= kMaxWrappers, VX_E_ARCHIVE_INVALID_FORMAT);

    // The time-stamp proves something about the inner archive only if the entry still matches its signature.
    VXDate provedDate = m_signatures->getSignatureDate();
    if (!provedDate.isEmpty()) {
        // The extracted data is not kept. This pass runs so that hasVerified() can tell whether
        // the content matches; if not, the date is dropped and the inner signature is checked as
        // of now.
        extractToStream(nullptr, data, nullptr, VX_EXTRACT_STREAM_CHECKED);
        if (!m_signatures->hasVerified(*vx_qi<ZipArchiveItem>(data)))
            provedDate = VXDate();
    }

    const auto inner = create();
    inner->initialize(m_pSession, m_pOptions, m_pItemOptions, nullptr, nullptr);
    inner->initializeStream(extractStream(context, data, VX_EXTRACT_STREAM_CHECKED));
    VX_RAISE_IF(!inner->loadDirectoryEx(context, provedDate, depth + 1), VX_E_ARCHIVE_INVALID_FORMAT);
    // Set last, so that a failed inner load leaves the queries answering for this archive.
    m_inner = inner;
}

// Returns the shared source stream itself, not a copy, so the next call moves the position of a
// stream returned earlier. Offsets of 2^63 and above would turn negative as a signed seek distance
// and raise instead.
VXStreamPtr ZipExtractArchive::positionedSource(VXUINT64 offset, VXUINT32 segment)
{
    VX_RAISE_IF(static_cast<VXINT64>(offset) < 0, VX_E_ZIP_CENTRAL_END);
    const VXStreamPtr source = getSourceStream();
    source->seek(offset, VX_SEEK_DIR_BEGIN, segment);
    return source;
}

VXPtr<ZipScanStream> ZipExtractArchive::openStoredDirectory()
{
    // The last segment of a set can be listed on its own, also through a stream that knows of no others.
    const bool isOnlyFile =
        getSourceStream()->getSegmentCount() == 1 && m_end->getDirectorySegment() == m_end->getSegment();
    // If the directory and end records are both in segment 2 but the stream has one segment,
    // seeking to segment 2 would name one it does not have, so the current segment is used.
    return ZipScanStream::create(positionedSource(m_end->getDirectoryOffset(),
                                                  isOnlyFile ? VX_SEEK_SEGMENT_CURRENT : m_end->getDirectorySegment()));
}

// A plain directory is returned without a bound, so the caller can read on into the records behind
// it. A coded one is cut to its packed size, decrypted if needed, expanded, and cut to its normal
// size, in that order. Each call builds the chain anew.
VXPtr<ZipScanStream> ZipExtractArchive::getCentralDirStream(VXArchiveContext* context)
{
    const auto stored = openStoredDirectory();
    if (!m_end->isDirectoryCoded())
        return stored;

    VXStreamPtr data = vxCreateSubStream(stored, m_end->getCompressSize());
    if (m_end->isDirectoryEncrypted()) {
        VX_RAISE_IF(!context, VX_E_INVALID_PARAMETER, "!pContext || !pStream");
        data = ZipDecryptor(*context, *this).decryptDirectory(data, m_centralMethod);
        // Reads m_centralMethod, which is passed to decryptDirectory() just before, so the two
        // must stay in this order.
        m_cryptInfo->setInfo(*m_centralMethod);
    }
    return ZipScanStream::create(
        vxCreateSubStream(expandDirectory(data, m_end->getCompressMethodID()), m_end->getNormalSize()));
}

// Expects entries sorted by segment, as finish() leaves them. Only the last missing segment is
// remembered, so an order such as 1, 2, 1 could ask for segment 1 twice.
void ZipExtractArchive::resolveLinksAndTimes(const std::vector<ZipArchiveItemPtr>& entries)
{
    const VXStreamPtr source = getSourceStream();
    auto* volumes = vx_qi<ZipMultiStream>(source);
    std::optional<VXUINT32> missingSegment; // The user is asked for it once, not for each of its entries.
    for (const ZipArchiveItemPtr& entry : entries) {
        const VXUINT32 segment = entry->getStreamSegment(VX_ITEM_POSITION_DATA);
        // An empty missingSegment equals no number, so segment 0 is not skipped by mistake.
        if (segment == missingSegment || !(entry->hasInfoZIPUnix() || entry->needLinkName()))
            continue;
        if (volumes && !volumes->openSegment(segment))
            missingSegment = segment;
        else
            entry->resolveInfoZIPUnix(source);
    }
    establishLink(std::ranges::count_if(entries, [](const auto& entry) { return entry->hasFlag(VX_ITEM_FLAG_LINK); }));
}

void ZipExtractArchive::closeStream()
{
    // The inner archive reads from an entry of this one, so it is closed before the base class
    // closes the source.
    if (const auto inner = std::move(m_inner))
        inner->closeStream();
    ExtractArchive::closeStream();
}

// These interfaces describe this archive even when it wraps another, unlike the size, flag and
// item queries below.
void* ZipExtractArchive::getInterface(VXUINT32 id)
{
    switch (id) {
    case VXZipCentralEnd::kInterfaceId:
    case VXZipCentralEndCompress::kInterfaceId:
        return m_end->getInterface(id);
    case VXZipCentralExtraData::kInterfaceId:
        return m_extraData->getInterface(id);
    case VXZipEvidenceRecord::kInterfaceId:
        return m_signatures ? m_signatures->getEvidenceRecord().get() : nullptr;
    case VXCryptInfo::kInterfaceId:
        return m_cryptInfo->getInterface(id);
    default:
        return VXInterface::getInterface(id);
    }
}

VXUINT32 ZipExtractArchive::getArchiveFlags() const
{
    // Each level passes the call to its own inner reader, so the archive inside the last wrapper
    // answers.
    if (m_inner)
        return m_inner->getArchiveFlags();
    const bool isSet = m_pRootFolder && getSegmentCount() > 1;
    return ExtractArchive::getArchiveFlags() | (isSet ? VX_ARCHIVE_FLAG_MULTI_SEGMENT : 0);
}

VXUINT64 ZipExtractArchive::getSize()
{
    return m_inner ? m_inner->getSize() : ExtractArchive::getSize();
}

VXUINT64 ZipExtractArchive::getCompressSize()
{
    return m_inner ? m_inner->getCompressSize() : ExtractArchive::getCompressSize();
}

VXPtr<VXIterator> ZipExtractArchive::itemIterator(VXUINT32 type, bool recurse, VX_ITEM_SORT sort, VXUINT32 excludeMask)
{
    return innermost().m_pRootFolder->itemIterator(type, recurse, sort, excludeMask);
}

VXUINT32 ZipExtractArchive::itemCount(VXUINT32 type, bool recurse)
{
    return innermost().m_pRootFolder->itemCount(type, recurse);
}

VXArchiveItem* ZipExtractArchive::getItem(VXUINT32 index, VXUINT32 type)
{
    return innermost().m_pRootFolder->getItem(index, type);
}

VXArchiveItem* ZipExtractArchive::findItem(VXCSTR path, VXUINT32 flags)
{
    return innermost().m_pRootFolder->findItem(path, flags);
}

// Without an item, the header parts start at the first byte of segment 0 and at the start of the
// directory. A null result means that the part has no known place.
VXStreamPtr ZipExtractArchive::getArchiveStream(VXArchiveContext* context, VXArchiveItem* item, VX_ZIP_PART part)
{
    if (m_inner)
        return m_inner->getArchiveStream(context, item, part);

    switch (part) {
    case VX_ZIP_PART_LOCAL_HEADER:
        return item ? positionedSource(item->getStreamOffset(VX_ITEM_POSITION_DATA),
                                       item->getStreamSegment(VX_ITEM_POSITION_DATA))
                    : positionedSource(0, 0);
    case VX_ZIP_PART_CENTRAL_HEADER: {
        const VXUINT64 offset = item ? item->getStreamOffset(VX_ITEM_POSITION_DIRECTORY) : 0;
        if (item && !m_end->isDirectoryCoded())
            return positionedSource(offset, item->getStreamSegment(VX_ITEM_POSITION_DIRECTORY));
        // In a coded directory the entry's offset counts within the expanded data, not the source,
        // so the directory is decoded again and skipped up to it.
        const auto directory = getCentralDirStream(context);
        directory->skip(offset);
        return directory;
    }
    case VX_ZIP_PART_SIGNATURE:
        // Offset 0 in segment 0 stands for no recorded signature, and the end record is returned
        // instead.
        if (m_signatures->getOffset() != 0 || m_signatures->getSegment() != 0)
            return positionedSource(m_signatures->getOffset(), m_signatures->getSegment());
        [[fallthrough]];
    case VX_ZIP_PART_END_RECORD:
        // An end record at the very start leaves no room for entries before it, so that position
        // is believed only if the archive is empty.
        if (m_end->getRecordOffset() != 0 || m_end->getRecordSegment() != 0 ||
            itemCount(VX_ITEM_FILES_AND_FOLDERS, false) == 0)
            return positionedSource(m_end->getRecordOffset(), m_end->getRecordSegment());
    }
    return nullptr;
}
