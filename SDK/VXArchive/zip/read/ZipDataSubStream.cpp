#include "zip/read/ZipDataSubStream.h"

#include "core/Crc32.h"
#include "zip/read/ZipScanStream.h"
#include "zip/records/ZipArchiveItem.h"
#include "zip/records/ZipFormat.h"

#include <Arcavel/ByteReader.h>

#include <algorithm>

namespace {

/// The longest descriptor and the signature behind it.
constexpr VXUINT32 kLookAhead = ZIP_SIG_SIZE + vxZipDescriptorSize(true) + ZIP_SIG_SIZE;

} // namespace

bool vxZipBeginsRecordBehindData(VXBytes bytes)
{
    constexpr VXUINT32 kFollowers[] = {ZIP_LOCAL_SIG, ZIP_CENTRAL_SIG, ZIP_CENTRAL_EXTRA_DATA_SIG,
                                       ZIP_NEW_CENTRAL_END_SIG, ZIP_CENTRAL_END_SIG};
    return std::ranges::any_of(kFollowers, [&](VXUINT32 signature) { return ByteReader(bytes).startsWith(signature); });
}

bool vxZipHoldsPlainData(const ZipArchiveItem& entry)
{
    // A folder is taken as stored whatever its header says, and some writers give it two bytes of empty Deflate data.
    return entry.getCompressMethodID() == VX_COMPRESS_METHOD_STORE && !entry.isEncrypted() &&
           !entry.hasFlag(VX_ITEM_FLAG_FOLDER);
}

VXStreamPtr ZipDataSubStream::create(ZipScanStream* pStream, bool zip64, bool checksPlainData)
{
    VX_RAISE_IF(!pStream, VX_E_INVALID_PARAMETER);
    return vxMake<ZipDataSubStream>(pStream, zip64, checksPlainData);
}

ZipDataSubStream::ZipDataSubStream(ZipScanStream* archive, bool zip64, bool checksPlainData)
    : FilteredStream(archive), m_archive(*archive), m_zip64(zip64), m_wide(zip64)
{
    if (checksPlainData)
        m_crc = VX_CRC32_INITIAL;
}

VXUINT32 ZipDataSubStream::read(void* buffer, VXUINT32 size)
{
    VXStream& archive = inner();
    if (m_cleared == 0 && !m_endFound)
        scanAhead();
    const VXUINT32 count = archive.read(buffer, std::min(size, m_cleared));
    m_cleared -= count;
    m_delivered += count;
    if (m_crc)
        m_crc = vxcrc32(static_cast<LPCBYTE>(buffer), count, *m_crc);
    return count;
}

VXUINT64 ZipDataSubStream::seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment)
{
    VX_RAISE_IF(!vxIsTell(offset, origin, segment), VX_E_STREAM_CANNOT_SEEK);
    return m_delivered;
}

VXUINT32 ZipDataSubStream::getStat(VXStat*)
{
    return VX_STREAM_READ | (m_endFound && m_cleared == 0 ? VX_STREAM_EOF : 0);
}

bool ZipDataSubStream::takeDescriptor(ZipArchiveItem& entry)
{
    const ZipArchiveItemPtr descriptor = ZipArchiveItem::create();
    if (!m_endFound || m_cleared != 0 || descriptor->readDataDescriptor(&m_archive, m_wide) == 0 ||
        descriptor->getCompressSize() != m_delivered || m_sizeContradicted)
        return false;
    entry.setCheckSum(descriptor->getCheckSum());
    entry.setCompressSize(m_delivered);
    entry.setSize(descriptor->getSize());
    return true;
}

/// Signatures are rare and quick to find, so each is asked whether a descriptor precedes it.
void ZipDataSubStream::scanAhead()
{
    VXBytes ahead = m_archive.peek(kLookAhead);
    std::optional<End> end = findEnd(ahead, ahead.size() < kLookAhead);
    // One whose CRC or size disagrees may stand inside the data by chance, and the one that agrees may follow it.
    if (end && end->fit != Fit::whole && ahead.size() < ZipScanStream::kCapacity) {
        ahead = m_archive.peek(ZipScanStream::kCapacity);
        end = findEnd(ahead, ahead.size() < ZipScanStream::kCapacity);
    }
    if (end)
        takeEnd(*end);
    else if (ahead.size() >= kLookAhead)
        m_cleared = ahead.size() - (kLookAhead - 1);
    else
        vxRaise(VX_E_ZIP_TRUNCATED);
}

/// The first end that agrees whole, or else the first that agrees in size, or else the first that is placed as a
/// descriptor.
std::optional<ZipDataSubStream::End> ZipDataSubStream::findEnd(VXBytes ahead, bool endOfInput) const
{
    std::optional<End> bySize;
    const auto isWhole = [&](const std::optional<End>& end) {
        if (end && (!bySize || end->fit > bySize->fit))
            bySize = end;
        return end && end->fit == Fit::whole;
    };
    std::optional<End> end;
    for (std::size_t at = 0; at < ahead.size(); ++at) {
        const void* candidate = std::memchr(&ahead[at], ZIP_SIG_FIRST_BYTE, ahead.size() - at);
        if (!candidate)
            break;
        at = static_cast<LPCBYTE>(candidate) - ahead.data();
        if (vxZipBeginsRecordBehindData(ahead.subspan(at)) && isWhole(end = descriptorAtEndOf(ahead.first(at))))
            return end;
        if (isWhole(end = signedDescriptorAt(ahead, at)))
            return end;
    }
    // No record follows the last bytes of the input to place a descriptor there.
    if (endOfInput && (end = descriptorAtEndOf(ahead)) && end->fit != Fit::placed && isWhole(end))
        return end;
    return bySize;
}

/// The best of the descriptors that `ahead` may end in: the width that the header says first, with and without a
/// signature.
std::optional<ZipDataSubStream::End> ZipDataSubStream::descriptorAtEndOf(VXBytes ahead) const
{
    std::optional<End> best;
    for (const bool wide : {m_zip64, !m_zip64}) {
        const VXUINT32 fieldsSize = vxZipDescriptorSize(wide);
        for (const VXUINT32 signatureSize : {ZIP_SIG_SIZE, VXUINT32{0}}) {
            if (ahead.size() < signatureSize + fieldsSize)
                continue;
            const auto dataSize = static_cast<VXUINT32>(ahead.size() - signatureSize - fieldsSize);
            if (signatureSize > 0 && !ByteReader(ahead.subspan(dataSize)).startsWith(ZIP_DATA_DESCRIPTOR_SIG))
                continue;
            const Fit fit = fitOf(ahead.first(dataSize), ahead.last(fieldsSize), wide, signatureSize > 0);
            if (fit > (best ? best->fit : Fit::none))
                best = End{dataSize, wide, fit};
        }
    }
    return best;
}

/// A descriptor with its signature that begins at `at` and gives the size of the data before it, and their CRC where
/// that is checked, ends them also where no record follows it, as where a writer put a block of its own or padding
/// behind it. Such a sequence of bytes does not arise by chance.
std::optional<ZipDataSubStream::End> ZipDataSubStream::signedDescriptorAt(VXBytes ahead, std::size_t at) const
{
    if (!ByteReader(ahead.subspan(at)).startsWith(ZIP_DATA_DESCRIPTOR_SIG))
        return std::nullopt;
    for (const bool wide : {m_zip64, !m_zip64}) {
        const VXUINT32 fieldsSize = vxZipDescriptorSize(wide);
        if (ahead.size() - at < ZIP_SIG_SIZE + fieldsSize)
            continue;
        const VXBytes fields = ahead.subspan(at + ZIP_SIG_SIZE, fieldsSize);
        if (fitOf(ahead.first(at), fields, wide, true) == Fit::whole)
            return End{static_cast<VXUINT32>(at), wide, Fit::whole};
    }
    return std::nullopt;
}

/// `data` are those not yet delivered that the descriptor `fields` would end.
/// Bytes put in or cut out of compressed or encrypted data make a signed descriptor that a record follows give another
/// size, where such a sequence of bytes does not arise by chance. Plain data may hold an archive whose descriptors
/// each give another size, but by a local header at least, which is before its data: only a smaller difference is
/// taken there.
ZipDataSubStream::Fit ZipDataSubStream::fitOf(VXBytes data, VXBytes fields, bool wide, bool hasSignature) const
{
    ByteReader values(fields);
    const VXUINT32 checkSum = values.u32le();
    const VXUINT64 dataSize = m_delivered + data.size();
    const VXUINT64 given = wide ? values.u64le() : values.u32le();
    if (given != (wide ? dataSize : static_cast<VXUINT32>(dataSize))) {
        const VXUINT64 difference = given > dataSize ? given - dataSize : dataSize - given;
        return hasSignature && (!m_crc || difference < ZIP_LOCAL_HEADER_SIZE) ? Fit::placed : Fit::none;
    }
    if (!m_crc || ~vxcrc32(data.data(), static_cast<VXUINT32>(data.size()), *m_crc) == checkSum)
        return Fit::whole;
    return Fit::size;
}

void ZipDataSubStream::takeEnd(const End& end)
{
    m_cleared = end.dataSize;
    m_endFound = true;
    m_wide = end.wide;
    m_crcContradicted = end.fit != Fit::whole;
    m_sizeContradicted = end.fit == Fit::placed;
}
