/*
 * Walks the little-endian records of a ZIP extra field to the first one with the z/OS signature,
 * then gathers types from its big-endian sub-records. A size that exceeds the bytes left ends
 * either walk, and types gathered up to there are still returned.
 */
#include "BREVIKC/console/NativeIoType.h"

#include <Arcavel/ByteReader.h>

namespace {

constexpr VXUINT16 kMainframeRecordId = 0x0065;
/// "Z390" in EBCDIC.
constexpr VXUINT32 kZosSignature = 0xE9F3F9F0;
constexpr VXUINT16 kNativeIoTag = 0x0075;
constexpr VXUINT16 kNotVsam = 0x8000;
/// Records and their sub-records both begin with two 16-bit numbers.
constexpr std::size_t kHeadSize = 4;

std::vector<VXUINT16> readSubRecords(ByteReader record)
{
    std::vector<VXUINT16> types;
    while (record.remaining() >= kHeadSize) {
        const VXUINT16 sizeWithHead = record.u16be();
        const VXUINT16 tag = record.u16be();
        // The size counts its own head, so 6 means two bytes of data. Testing the lower bound
        // first keeps the subtraction from going below zero.
        if (sizeWithHead < kHeadSize || sizeWithHead - kHeadSize > record.remaining())
            break;
        ByteReader data = record.sub(sizeWithHead - kHeadSize);
        if (tag != kNativeIoTag || data.remaining() < sizeof(VXUINT16))
            continue;
        if (const VXUINT16 type = data.u16be(); type & kNotVsam)
            types.push_back(type);
    }
    return types;
}

} // namespace

std::vector<VXUINT16> findNativeIoTypes(VXBytes extraField)
{
    for (ByteReader field(extraField); field.remaining() >= kHeadSize;) {
        const VXUINT16 id = field.u16le();
        const VXUINT16 size = field.u16le();
        if (size > field.remaining())
            break;
        ByteReader record = field.sub(size);
        if (id == kMainframeRecordId && size >= sizeof kZosSignature && record.u32be() == kZosSignature)
            return readSubRecords(record);
    }
    return {};
}
