#include "zip/read/ZipDescriptorIndex.h"

#include "zip/read/ZipDataSubStream.h"
#include "zip/records/ZipFormat.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/VXInterrupt.h>

#include <algorithm>

namespace {

/// How far from where its size places them plain data may begin and still be ended by a descriptor with its
/// signature and a record behind it: less than a local header, as `ZipDataSubStream` takes it.
constexpr VXUINT64 kNear = ZIP_LOCAL_HEADER_SIZE;
/// The longest descriptor with its signature, which stands in front of the place where a record may begin.
constexpr VXUINT32 kLongest = ZIP_SIG_SIZE + vxZipDescriptorSize(true);
constexpr VXUINT32 kChunk = 256 * 1024;

/// Reads up to `size` bytes, fewer only where the input ends.
std::size_t readUpTo(VXStream& input, LPBYTE target, std::size_t size)
{
    std::size_t read = 0;
    while (read < size) {
        const VXUINT32 count = input.read(target + read, static_cast<VXUINT32>(size - read));
        if (count == 0)
            break;
        read += count;
    }
    return read;
}

} // namespace

void ZipDescriptorIndex::noteNoEnd(VXUINT32 segment, VXUINT64 dataStart)
{
    if (!m_gaveUp && !m_noted && !covers(segment, dataStart))
        m_noted.emplace(segment, dataStart);
}

void ZipDescriptorIndex::learn(VXStream& input)
{
    *this = {};
    m_gaveUp = true; // Until the input has been read to its end within one segment.
    const VXUINT32 segment = input.getSegment();
    const VXUINT64 from = input.tell();
    ZipDescriptorIndex learnt;
    std::vector<VXBYTE> bytes; // From `start` on, of which those before `next` have been looked at.
    VXUINT64 start = from;
    std::size_t next = 0;
    for (bool ended = false; !ended;) {
        vxCheckInterrupt();
        const std::size_t kept = bytes.size();
        bytes.resize(kept + kChunk);
        bytes.resize(kept + readUpTo(input, bytes.data() + kept, kChunk));
        ended = bytes.size() < kept + kChunk;
        if (input.getSegment() != segment)
            return; // Positions in one segment say nothing of the data in another.
        // A record's signature is looked at only once it is whole; the end of the input ends data without one.
        const std::size_t last = ended ? bytes.size() : bytes.size() - (ZIP_SIG_SIZE - 1);
        for (std::size_t at = next; at < last || (ended && at == last); ++at) {
            const bool atEnd = at == bytes.size();
            if (!atEnd) {
                const void* found = std::memchr(&bytes[at], ZIP_SIG_FIRST_BYTE, last - at);
                at = found ? static_cast<LPCBYTE>(found) - bytes.data() : last;
                if (at == last && !ended)
                    break;
                if (at < last && !vxZipBeginsRecordBehindData(VXBytes(bytes).subspan(at)))
                    continue;
            }
            learnt.learnEndsAt(VXBytes(bytes).first(at), start, from, at == bytes.size());
        }
        // What stays is what a descriptor in front of the next place can stand in.
        const std::size_t dropped = last > kLongest ? last - kLongest : 0;
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(dropped));
        start += dropped;
        next = last - dropped;
    }
    std::ranges::sort(learnt.m_signedStarts);
    learnt.m_learnt = true;
    learnt.m_segment = segment;
    learnt.m_from = from;
    *this = std::move(learnt);
}

void ZipDescriptorIndex::learnEndsAt(VXBytes before, VXUINT64 start, VXUINT64 from, bool atEnd)
{
    for (const bool wide : {false, true}) {
        const VXUINT32 fieldsSize = vxZipDescriptorSize(wide);
        for (const VXUINT32 signatureSize : {ZIP_SIG_SIZE, VXUINT32{0}}) {
            if (before.size() < signatureSize + fieldsSize)
                continue;
            const std::size_t descriptor = before.size() - fieldsSize - signatureSize;
            const VXUINT64 dataEnd = start + descriptor;
            const bool hasSignature = signatureSize > 0;
            if (dataEnd < from ||
                (hasSignature && !ByteReader(before.subspan(descriptor)).startsWith(ZIP_DATA_DESCRIPTOR_SIG)))
                continue;
            ByteReader fields(before.last(fieldsSize));
            fields.skip(sizeof(VXUINT32));
            const VXUINT64 given = wide ? fields.u64le() : fields.u32le();
            if (wide)
                m_wideStarts.insert(dataEnd - given);
            else
                m_narrowStarts.insert(static_cast<VXUINT32>(dataEnd - given));
            // At the end of the input no record follows to place a descriptor whose size is another.
            if (!hasSignature || atEnd)
                continue;
            m_anySigned = true;
            m_lastSigned = std::max(m_lastSigned, dataEnd);
            if (given < dataEnd + kNear)
                m_signedStarts.push_back(static_cast<VXINT64>(dataEnd) - static_cast<VXINT64>(given));
        }
    }
}

bool ZipDescriptorIndex::covers(VXUINT32 segment, VXUINT64 dataStart) const
{
    return m_learnt && segment == m_segment && dataStart >= m_from;
}

bool ZipDescriptorIndex::mayEnd(VXStream& input, VXUINT32 segment, VXUINT64 dataStart, bool plainData)
{
    if (m_noted && m_noted->first == segment && m_noted->second < dataStart && !covers(segment, dataStart)) {
        input.seek(static_cast<VXINT64>(m_noted->second), VX_SEEK_DIR_BEGIN, segment);
        learn(input);
        input.seek(static_cast<VXINT64>(dataStart), VX_SEEK_DIR_BEGIN, segment);
    }
    if (!covers(segment, dataStart))
        return true;
    if (m_wideStarts.contains(dataStart) || m_narrowStarts.contains(static_cast<VXUINT32>(dataStart)))
        return true;
    if (!plainData)
        return m_anySigned && m_lastSigned >= dataStart;
    const auto near = std::ranges::lower_bound(m_signedStarts, static_cast<VXINT64>(dataStart - kNear) + 1);
    return near != m_signedStarts.end() && *near < static_cast<VXINT64>(dataStart + kNear);
}
