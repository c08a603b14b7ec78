#include "core/OptionBlob.h"

#include <Arcavel/VXCompressMethod.h>

#include <algorithm>

namespace {

struct MethodTraits {
    VX_COMPRESS_METHOD method;
    VXCSTR name;
    VXUINT16 version = 0;
    VXUINT32 capabilities = 0;
};

constexpr VXUINT32 kWholeItems = VX_COMPRESS_CAN_COMPRESS | VX_COMPRESS_CAN_EXTRACT;
constexpr VXUINT32 kStreams = kWholeItems | VX_COMPRESS_CAN_STREAM_COMPRESS | VX_COMPRESS_CAN_STREAM_EXTRACT;

constexpr MethodTraits kMethods[] = {
    {VX_COMPRESS_METHOD_STORE, L"Store", 10},
    {VX_COMPRESS_METHOD_DEFLATE, L"Deflate", 20, kStreams},
    {VX_COMPRESS_METHOD_SHRINK, L"Shrunk"},
    {VX_COMPRESS_METHOD_REDUCE1, L"Reduce"},
    {VX_COMPRESS_METHOD_REDUCE2, L"Reduce"},
    {VX_COMPRESS_METHOD_REDUCE3, L"Reduce"},
    {VX_COMPRESS_METHOD_REDUCE4, L"Reduce"},
    {VX_COMPRESS_METHOD_IMPLODE, L"Implode", 10, VX_COMPRESS_CAN_EXTRACT},
    {VX_COMPRESS_METHOD_TOKENIZE, L"Tokenize"},
    {VX_COMPRESS_METHOD_DEFLATE64, L"Deflate64", 21, kStreams},
    {VX_COMPRESS_METHOD_BXL_IMPLODE, L"BXL Implode", 25, kStreams},
    {VX_COMPRESS_METHOD_BZIP2, L"BZip2", 46, kStreams},
    {VX_COMPRESS_METHOD_LZMA, L"LZMA", 63, kWholeItems},
    {VX_COMPRESS_METHOD_CMPSC, L"IBMCMPSC", 64},
    {VX_COMPRESS_METHOD_WAVPACK, L"WavPack", 63},
    {VX_COMPRESS_METHOD_PPMD, L"PPMd", 63, kWholeItems},
};

MethodTraits traitsOf(VX_COMPRESS_METHOD method)
{
    const auto* found = std::ranges::find(kMethods, method, &MethodTraits::method);
    return found != std::end(kMethods) ? *found : MethodTraits{method, L"Unknown"};
}

struct LevelRange {
    VXUINT16 lowest;
    VXUINT16 highest;
    VXUINT16 standard;

    VXBYTE fit(VXUINT16 level) const
    {
        return static_cast<VXBYTE>(level == 0 ? standard : std::clamp(level, lowest, highest));
    }
};

constexpr LevelRange kDeflateLevels{1, 9, 5};
constexpr LevelRange kBZip2BlockSizes{1, 9, 9};
constexpr LevelRange kPpmdOrders{2, 16, 16};

// The implode methods store their dictionary size in this unit.
constexpr VXUINT16 kDictionaryUnit = 1024;
constexpr VXUINT16 kLargestDictionary = 4 * kDictionaryUnit;

// A PPMd model of 256 MiB does not fit the options byte, so a spare bit of the level marks it.
constexpr VXUINT16 kLargestPpmdModel = 256;
constexpr VXBYTE kLargestPpmdModelMark = 0x80;

constexpr VXUINT32 kBlobSize = 3 * sizeof(VXUINT16);

} // namespace

VXCompressMethod::VXCompressMethod(VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options)
{
    setMethod(method, level, options);
}

void VXCompressMethod::setMethod(VX_COMPRESS_METHOD method, VXUINT16 level, VXUINT16 options)
{
    setMethodID(method);
    setLevel(level);
    setOptions(options);
}

VX_COMPRESS_METHOD VXCompressMethod::getMethodID(VXUINT16* level, VXUINT16* options) const
{
    if (level)
        *level = getLevel();
    if (options)
        *options = getOptions();
    return getMethodID();
}

VXUINT16 VXCompressMethod::getLevel() const
{
    switch (getMethodID()) {
    case VX_COMPRESS_METHOD_STORE:
        return 0;
    case VX_COMPRESS_METHOD_IMPLODE:
    case VX_COMPRESS_METHOD_BXL_IMPLODE:
        return m_level * kDictionaryUnit;
    case VX_COMPRESS_METHOD_PPMD:
        return m_level & ~kLargestPpmdModelMark;
    default:
        return m_level;
    }
}

void VXCompressMethod::setLevel(VXUINT16 level)
{
    switch (getMethodID()) {
    case VX_COMPRESS_METHOD_STORE:
        m_level = 0;
        break;
    case VX_COMPRESS_METHOD_IMPLODE:
    case VX_COMPRESS_METHOD_BXL_IMPLODE:
        m_level =
            (level == kDictionaryUnit || level == 2 * kDictionaryUnit ? level : kLargestDictionary) / kDictionaryUnit;
        break;
    case VX_COMPRESS_METHOD_DEFLATE:
    case VX_COMPRESS_METHOD_DEFLATE64:
        m_level = kDeflateLevels.fit(level);
        break;
    case VX_COMPRESS_METHOD_BZIP2:
        m_level = kBZip2BlockSizes.fit(level);
        break;
    case VX_COMPRESS_METHOD_PPMD:
        m_level = (m_level & kLargestPpmdModelMark) | kPpmdOrders.fit(level);
        break;
    default:
        m_level = static_cast<VXBYTE>(level);
    }
}

VXUINT16 VXCompressMethod::getOptions() const
{
    const bool marked = getMethodID() == VX_COMPRESS_METHOD_PPMD && (m_level & kLargestPpmdModelMark);
    return m_options + (marked ? kLargestPpmdModel : 0);
}

void VXCompressMethod::setOptions(VXUINT16 options)
{
    if (getMethodID() == VX_COMPRESS_METHOD_PPMD) {
        options = std::min(options, kLargestPpmdModel);
        m_level = (m_level & ~kLargestPpmdModelMark) | (options == kLargestPpmdModel ? kLargestPpmdModelMark : 0);
    }
    m_options = static_cast<VXBYTE>(options);
}

VXCSTR VXCompressMethod::getName(VX_COMPRESS_METHOD method)
{
    return traitsOf(method).name;
}

VXUINT16 VXCompressMethod::getVersion(VX_COMPRESS_METHOD method)
{
    return traitsOf(method).version;
}

VXUINT32 VXCompressMethod::getCapabilities(VX_COMPRESS_METHOD method)
{
    return traitsOf(method).capabilities;
}

bool VXCompressMethod::operator==(const VXCompressMethod& other) const
{
    return m_method == other.m_method && getLevel() == other.getLevel() && getOptions() == other.getOptions();
}

VXUINT32 VXCompressMethod::sizeMax(VXUINT32) const
{
    return kBlobSize;
}

VXUINT32 VXCompressMethod::load(const void* pv, VXUINT32 cbSize, VXUINT32)
{
    ByteReader reader = vxOpenBlob(pv, cbSize);
    const auto method = static_cast<VX_COMPRESS_METHOD>(reader.u16le());
    const VXUINT16 level = reader.u16le();
    setMethod(method, level, reader.u16le());
    return kBlobSize;
}

VXUINT32 VXCompressMethod::save(void* pv, VXUINT32 cbSize, VXUINT32) const
{
    VXBuffer blob;
    ByteWriter(blob).u16le(m_method).u16le(getLevel()).u16le(getOptions());
    return vxDeliverBlob(blob, pv, cbSize);
}
