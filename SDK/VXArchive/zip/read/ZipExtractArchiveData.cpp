// ZipExtractArchive: the data of the entries.

#include "core/ScopeExit.h"
#include "engine/ArchiveProgress.h"
#include "engine/ItemProgress.h"
#include "streams/EOLTranslationStream.h"
#include "streams/ExtractArchiveItemStream.h"
#include "streams/HashStream.h"
#include "streams/ItemIdStream.h"
#include "zip/read/ZipExtractArchive.h"
#include "zip/read/ZipMultiStream.h"
#include "zip/read/ZipRecordLenStream.h"
#include "zip/read/ZipStreamWalk.h"
#include "zip/records/ZipAVHash.h"
#include "zip/records/ZipExtraField.h"
#include "zip/security/WinZipAesStream.h"
#include "zip/security/ZipDecryptor.h"

#include <Arcavel/VXCompressStream.h>
#include <Arcavel/VXStreamFactory.h>

namespace {

VXStreamPtr getDecompressStream(VXStream* stream, const ZipArchiveItem& item, VXUINT64 size, VXUINT32 flags)
{
    const VX_COMPRESS_METHOD method = item.getCompressMethodID();
    if (method == VX_COMPRESS_METHOD_STORE)
        return stream;
    const bool resumable = (flags & VX_EXTRACT_STREAM_RESUMABLE) && method == VX_COMPRESS_METHOD_BXL_IMPLODE;
    VXStreamPtr expander = vxCreateEntryExtractStream(stream, {method, item.getGeneralFlags(), size},
                                                      resumable ? VX_COMPRESS_OPTION_STREAMING : 0);
    if (!expander)
        vxRaise(VX_E_ZIP_UNSUPPORTED_METHOD);
    return expander;
}

/// Whether the entry's data can be read to their end without knowing the size they expand to.
bool endsByItself(const ZipArchiveItem& item)
{
    switch (item.getCompressMethodID()) {
    case VX_COMPRESS_METHOD_CMPSC:
    case VX_COMPRESS_METHOD_WAVPACK:
        return false;
    case VX_COMPRESS_METHOD_LZMA:
        return item.hasGeneralFlags(ZIP_FLAG_LZMA_END_MARKER);
    default:
        return true;
    }
}

/// Runs `read`, and returns false where the expander found bytes behind the end of its stream, which it raises once
/// it has handed out all before them: the packed size takes in more than the data, and the size check names the entry.
template <class Read>
bool stopsAtItsEnd(Read read)
{
    try {
        read();
        return true;
    } catch (const VXException& failure) {
        if (failure.getStatus() != VX_E_COMPRESS_TRAILING_DATA)
            throw;
        return false;
    }
}

/// Whether data of which `taken` bytes were taken are exactly the size that the entry declares. Only the methods whose
/// data end by themselves can tell that there is more; the others are given the size and stop there.
bool yieldsExactly(VXStream& source, const ZipArchiveItem& item, VXUINT64 taken)
{
    if (item.hasStoredLinkTarget())
        return true;
    if (taken != item.getSize())
        return false;
    switch (item.getCompressMethodID()) {
    case VX_COMPRESS_METHOD_STORE:
    case VX_COMPRESS_METHOD_DEFLATE:
    case VX_COMPRESS_METHOD_DEFLATE64:
    case VX_COMPRESS_METHOD_BZIP2: {
        VXBYTE more = 0;
        VXUINT32 count = 0;
        return stopsAtItsEnd([&] { count = source.read(&more, sizeof more); }) && count == 0;
    }
    default:
        return true;
    }
}

/// Copies `size` bytes of `source` into `target`; false where bytes follow the end of the expanded stream.
bool copyData(VXStream& source, VXStream& target, VXUINT64 size, VXUINT64& written)
{
    if (stopsAtItsEnd([&] { source.copyTo(&target, size, nullptr, &written); }))
        return true;
    written = source.tell();
    return false;
}

/// `target`, which may be null, behind the conversion to those line ends.
VXStreamPtr withLineEnds(VXStream* target, const ZipArchiveItem& item, VX_EOL lineEnds)
{
    if (!target || lineEnds == VX_EOL_NONE)
        return target;
    const VXBYTE host = vxZipHostOf(item.getVersionCreatedBy());
    if ((item.getInternalAttributes() & ZIP_INTERNAL_RECORD_LENGTHS) &&
        (host == ZIP_HOST_MVS || host == ZIP_HOST_OS400))
        return ZipRecordLenStream::create(target, lineEnds);
    return EOLTranslationStream::create(target, lineEnds,
                                        item.hasFlag(VX_ITEM_FLAG_TEXT) ? 0 : VX_EXTRACT_TEXT_TEST_SIZE);
}

/// Closes a stack of streams from the top. A layer that is absent is null, or the same as the one below it.
void closeLayers(std::initializer_list<VXStream*> layers)
{
    VXStream* previous = nullptr;
    for (VXStream* layer : layers) {
        if (layer && layer != std::exchange(previous, layer))
            layer->close();
    }
}

} // namespace

VXStreamPtr ZipExtractArchive::extractStream(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags)
{
    if (m_inner)
        return m_inner->extractStream(context, item, flags);

    const VXStreamPtr archive = ExtractArchive::getArchiveStream(context);
    if (!item) {
        VX_RAISE_IF(flags != VX_EXTRACT_STREAM_RAW, VX_E_INVALID_PARAMETER);
        return archive;
    }
    if (item->hasFlag(VX_ITEM_FLAG_FOLDER))
        return nullptr;
    auto* entry = vx_qi<ZipArchiveItem>(item);
    VX_RAISE_IF(!entry, VX_E_INVALID_PARAMETER, "pZipItem == __null");

    const bool raw = flags & VX_EXTRACT_STREAM_RAW;
    if (const VXBYTE version = vxZipVersionOf(entry->getVersionToExtract()); !raw && version > ZIP_VERSION_CURRENT) {
        ArchiveProgress(context, this).result(item, VX_PROGRESS_VERSION_CHECK, nullptr, version);
        return nullptr;
    }
    if (auto* volumes = vx_qi<ZipMultiStream>(archive); volumes && context && context->getSplitListener())
        volumes->specifyContext(context);

    VXStreamPtr data = m_walk ? m_walk->openStoredData(*entry) : openStoredData(*archive, *entry);
    VXStreamPtr decrypted;
    if (!raw && entry->isEncrypted() && (flags & (VX_EXTRACT_STREAM_DECRYPT | VX_EXTRACT_STREAM_EXPAND))) {
        const auto keyHolder = context ? VXPtr(context) : vxCreateArchiveContext(m_pSession);
        data = decrypted = ZipDecryptor(*keyHolder, *this).getDecryptStream(data, *entry);
    }
    if (!raw && (flags & VX_EXTRACT_STREAM_EXPAND))
        data = getDecompressStream(data, *entry, bytesToCopy(*entry), flags);
    return ExtractArchiveItemStream::create(data, item, flags, archive, decrypted, nullptr);
}

VXStreamPtr ZipExtractArchive::openStoredData(VXStream& archive, ZipArchiveItem& item)
{
    item.skipMatchingLocalHeader(&archive);
    return vxCreateSubStream(&archive, item.getCompressSize());
}

/// The entry's size or, where its header does not tell, all there is. A size of 0 is not taken on trust where the
/// data end by themselves: they are expanded whole, and the CRC tells whether the size or the data are wrong.
VXUINT64 ZipExtractArchive::bytesToCopy(const ZipArchiveItem& item) const
{
    const bool deferred = item.hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR);
    const bool masked = item.hasGeneralFlags(ZIP_FLAG_ENCRYPT_CENTRAL) && item.getCompressSize() != 0;
    const bool sizeIsOpen = item.getSize() == 0 && item.getCompressMethodID() != VX_COMPRESS_METHOD_STORE;
    const bool mayHoldMore = item.getSize() == 0 && item.getCompressSize() != 0 && endsByItself(item);
    const bool awaitsDescriptor = deferred && m_walk && !m_walk->isDescribed(item);
    return awaitsDescriptor || (sizeIsOpen && (deferred || masked)) || mayHoldMore ? VX_COPY_ALL : item.getSize();
}

VXUINT64 ZipExtractArchive::extractToStream(VXArchiveContext* context, VXArchiveItem* item, VXStream* target,
                                            VXUINT32 flags)
{
    return m_inner ? m_inner->extractToStream(context, item, target, flags)
                   : ExtractArchive::extractToStream(context, item, target, flags);
}

VXUINT64 ZipExtractArchive::extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source,
                                          VXStream* target)
{
    if (m_inner)
        return m_inner->extractVerify(context, item, source, target);
    auto* pZipItem = vx_qi<ZipArchiveItem>(item);
    VX_RAISE_IF(!pZipItem, VX_E_INVALID_PARAMETER);
    ZipArchiveItem& entry = *pZipItem;

    const VXStreamPtr converted = withLineEnds(target, entry, vxEOLOfExtractFlags(extractFlagsOf(source)));
    const VXStreamPtr identified = vxGetItemIdStream(context, converted, this, item);
    const HashStreamPtr hashes =
        HashStream::create(m_pSession, identified, entry.isCRC32Valid() ? VX_HASH_ALG_CRC32 : VX_HASH_ALG_NONE);
    const VXHashPtr checkValue = m_authenticity.needAVHash(entry) ? hashes->createHash(VX_HASH_ALG_ZIPAV) : nullptr;
    ZipDS::prepareItemDS(entry, *hashes);

    VXUINT64 written = 0;
    ScopeExit closeOnFailure([target] { closeLayers({target}); });
    const VXUINT64 size = bytesToCopy(entry);
    bool overruns = false;
    try {
        overruns = source && size > 0 && !copyData(*source, *hashes, size, written);
    } catch (const VXException& failure) {
        // Data that end in damage are kept as far as they go, unless a listener refuses an entry whose signature does
        // not vouch for what they gave.
        if (failure.getStatus() != VX_E_ABORT)
            m_signatures->verifyItemDS(context, *this, entry, *hashes);
        throw;
    }
    // What a conversion writes is no measure of what the data gave.
    const bool counted = source && size != VX_COPY_ALL && converted.get() == target;
    const bool sizeDiffers = overruns || (counted && !yieldsExactly(*source, entry, written));
    closeLayers({identified, converted, target});
    closeOnFailure.dismiss();

    // Where no CRC guards the data, their size is all that tells that the headers were changed.
    const VXUINT32 check = checkSumResult(context, entry, source, hashes->getCheckSum(VX_HASH_ALG_CRC32));
    // A listener that refuses what a check found answers by stopping, before the target takes the data as its own.
    const ArchiveProgress progress(context, this);
    vxCheckAbort(progress.result(item, VX_PROGRESS_CHECKSUM, nullptr,
                                 check == VX_S_OK && sizeDiffers ? VX_E_ARCHIVE_SIZE : check));
    if (checkValue) {
        const bool matches = vx_qi<ZipAVHash>(checkValue)->verify(entry.getRawAttributes());
        vxCheckAbort(
            progress.result(item, VX_PROGRESS_AUTHENTICITY, nullptr, matches ? VX_S_OK : VX_E_ARCHIVE_CHECKSUM));
    }
    m_signatures->verifyItemDS(context, *this, entry, *hashes);
    return written;
}

VXUINT32 ZipExtractArchive::checkSumResult(VXArchiveContext* context, ZipArchiveItem& item, VXStream* source,
                                           VXUINT32 crc)
{
    const auto* layers = vx_qi<ExtractArchiveItemStream>(source);
    auto* aes = vx_qi<WinZipAesStream>(layers ? layers->getDecryptStream() : nullptr);
    const VXUINT32 authentication = aes ? aes->getStatus() : VX_S_OK;
    const bool hasCrc = item.isCRC32Valid();
    if (m_walk)
        m_walk->finishEntry();
    if (authentication != VX_S_OK)
        return authentication;
    // Only the authentication code of AE-2 stands for the CRC that it leaves out; data that were not decrypted have
    // none, and nothing would check them.
    if (!hasCrc && !aes)
        return VX_E_ZIP_LOCAL_HEADER;
    const bool deferred = item.hasGeneralFlags(ZIP_FLAG_DATA_DESCRIPTOR);
    if (hasCrc && crc != item.getCheckSum() && (item.getCheckSum() != 0 || !deferred))
        return VX_E_ARCHIVE_CHECKSUM;
    // The walk of a pipe has taken the descriptor for the values it holds; the directory's say where it is.
    if (deferred && !m_walk && !item.hasGeneralFlags(ZIP_FLAG_ENCRYPT_CENTRAL) && !descriptorAgrees(context, item))
        return VX_E_ZIP_LOCAL_HEADER;
    // A CRC of 0 is checked as any other once the descriptor has had its say: it is that of no data, or of damage.
    return !hasCrc || item.getCheckSum() == crc ? VX_S_OK : VX_E_ARCHIVE_CHECKSUM;
}

/// Where a descriptor follows the data, the local header need not hold their CRC and sizes, so only the descriptor
/// can show that the directory's are wrong, as a copy of the entry would find. A central CRC of 0 is taken from it.
bool ZipExtractArchive::descriptorAgrees(VXArchiveContext* context, ZipArchiveItem& item)
{
    const VXStreamPtr archive = ExtractArchive::getArchiveStream(context);
    VXBuffer localExtra;
    item.readLocalExtraData(archive, localExtra);
    vxCreateSubStream(archive, item.getCompressSize())->copyTo(nullptr);
    const ZipArchiveItemPtr described = ZipArchiveItem::create();
    if (described->readDataDescriptor(archive, vxGetExtraFieldData(ZIP_EXTRA_ZIP64, localExtra).has_value(), item) == 0)
        return false;
    if (item.getCheckSum() == 0)
        item.setCheckSum(described->getCheckSum());
    return described->getCheckSum() == item.storedCheckSum() &&
           described->getCompressSize() == item.getCompressSize() && described->getSize() == item.getSize();
}

VXUINT32 ZipExtractArchive::extractArchive(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags)
{
    if (m_inner)
        return m_inner->extractArchive(context, callback, user, flags);
    if (!hasFlag(VX_ARCHIVE_FLAG_SEQUENTIAL))
        return ExtractArchive::extractArchive(context, callback, user, flags);

    ZipStreamWalk walk(*this, ExtractArchive::getArchiveStream(context), context, flags);
    m_walk = &walk;
    const ScopeExit endWalk([this] { m_walk = nullptr; });
    return walk.run(callback, user);
}
