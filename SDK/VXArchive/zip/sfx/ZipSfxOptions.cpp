#include "zip/sfx/ZipSfxOptions.h"

#include "zip/records/ZipRecordIO.h"
#include "zip/sfx/SfxPlatform.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>

#include <algorithm>
#include <optional>

namespace {

constexpr VXUINT32 kSignature = 0x0A094B50;
constexpr VXUINT16 kLevel = 21; ///< Lower levels are the empty templates inside old stubs.
constexpr VXUINT16 kVersion = 2;
constexpr VXUINT32 kClearBytes = 8; ///< The signature and the level are not scrambled.
constexpr VXUINT32 kHeadSize = 12;  ///< Up to and with the size.
constexpr VXUINT32 kTypeSize = sizeof(VXUINT16);
constexpr VXUINT32 kMaxSearchSteps = 100'000;

/// A block flag that only stubs with UTF-8 texts know.
constexpr VXUINT16 kFlagNeedingUtf8 = 0x80;

/// Its own inverse. `position` is that of the first byte in the file.
void scrambleSfxOptions(VXMutableBytes bytes, VXUINT64 position)
{
    constexpr VXUINT64 kKeyLag = kClearBytes - 1;
    for (VXBYTE& byte : bytes)
        byte ^= static_cast<VXBYTE>(position++ - kKeyLag);
}

struct BlockHead {
    VXUINT32 size;
    bool isTemplate;
};

/// Leaves the stream behind the head.
std::optional<BlockHead> findSignVer(VXStream& stream)
{
    std::array<VXBYTE, kHeadSize> chunk;
    for (VXUINT32 step = 0; step < kMaxSearchSteps; ++step) {
        if (vxReadFully(&stream, chunk.data(), kHeadSize) < kHeadSize)
            break;
        ByteReader head(chunk, VX_E_INVALID_PARAMETER);
        const VXUINT32 signature = head.u32le();
        head.skip(sizeof(VXUINT16));
        const VXUINT16 level = head.u16le();
        if (signature != kSignature || level > kLevel)
            continue;
        scrambleSfxOptions(std::span(chunk).subspan(kClearBytes), stream.tell() - kHeadSize + kClearBytes);
        return BlockHead{head.u32le(), level < kLevel};
    }
    return {};
}

/// Cuts the text up to the next `delimiter`, and the delimiter, off `text`. Empty, with `text` too, when there is none.
std::optional<std::wstring_view> takeUntil(std::wstring_view& text, std::wstring_view delimiters)
{
    const std::size_t end = text.find_first_of(delimiters);
    const std::wstring_view taken = text.substr(0, end);
    text.remove_prefix(end == text.npos ? text.size() : end + 1);
    return end == text.npos ? std::nullopt : std::optional(taken);
}

std::wstring_view unquoted(std::wstring_view text)
{
    if (text.starts_with(L'"'))
        text.remove_prefix(1);
    if (text.ends_with(L'"'))
        text.remove_suffix(1);
    return text;
}

} // namespace

VXPtr<VXZipSfxOptions> vxCreateZipSfxOptions()
{
    return vxMake<ZipSfxOptions>();
}

void ZipSfxOptions::clear()
{
    m_flags = VX_SFX_FLAG_UTF8;
    m_texts = {};
}

VXUINT32 ZipSfxOptions::codePage() const
{
    return m_flags & VX_SFX_FLAG_UTF8 ? VX_CP_UTF8 : VX_CP_ANSI;
}

VXBuffer ZipSfxOptions::encode() const
{
    constexpr std::pair<RecordType, VXUINT16> kRecords[] = {
        {kDestination, 0}, {kProgramGroups, VX_SFX_FLAG_PROGRAM_GROUPS}, {kExtensions, VX_SFX_FLAG_REGISTER_EXTENSIONS},
        {kTitle, 0},       {kRunAfter, VX_SFX_FLAG_RUN_AFTER},           {kUIType, 0},
    };

    VXBuffer body;
    ByteWriter out(body);
    out.u16le(kVersion).u16le(m_flags);
    for (const auto& [type, neededFlag] : kRecords) {
        if (m_texts[type].isEmpty() || (m_flags & neededFlag) != neededFlag)
            continue;
        const VXBuffer text = vxZipEncodeText(m_texts[type].view(), codePage());
        out.u32le(kTypeSize + text.size()).u16le(type).bytes(text);
    }
    out.u32le(0);

    VXBuffer block;
    ByteWriter(block).u32le(kSignature).u16le(kLevel).u16le(kLevel).u32le(kHeadSize + body.size()).bytes(body);
    return block;
}

void ZipSfxOptions::save(VXStream* pStream)
{
    VX_RAISE_IF(!pStream, VX_E_INVALID_PARAMETER);
    constexpr std::array<VXBYTE, kAlignment> kPadding{};
    const VXUINT64 position = pStream->tell();
    const VXUINT32 padding = (kAlignment - position % kAlignment) % kAlignment;

    VXBuffer block = encode();
    scrambleSfxOptions(VXMutableBytes(block.data(), block.size()).subspan(kClearBytes),
                       position + padding + kClearBytes);
    vxWriteFully(pStream, kPadding.data(), padding);
    vxWriteFully(pStream, block);
}

VXBOOL ZipSfxOptions::load(VXStream* pStream)
{
    VX_RAISE_IF(!pStream, VX_E_INVALID_PARAMETER);
    clear();
    const std::optional<BlockHead> head = findSignVer(*pStream);
    if (!head || head->size == 0)
        return false;
    VX_RAISE_IF(!head->isTemplate && head->size < kHeadSize, VX_E_OUT_OF_MEMORY);

    const VXUINT64 position = pStream->tell();
    VXBuffer body;
    if (!vxZipReadInto(body, pStream, head->isTemplate ? head->size : head->size - kHeadSize))
        return false;
    scrambleSfxOptions({body.data(), body.size()}, position);
    if (parse(body, head->isTemplate))
        return true;
    clear();
    return false;
}

bool ZipSfxOptions::parse(VXBytes bytes, bool isTemplate)
{
    ByteReader body(bytes, VX_E_INVALID_PARAMETER);
    if (body.u16le() != kVersion)
        return false;
    m_flags = body.u16le();
    RecordLengths lengths{};
    return parseRecords(body, isTemplate, lengths) && test(lengths, isTemplate);
}

/// False unless the records end properly.
bool ZipSfxOptions::parseRecords(ByteReader& body, bool isTemplate, RecordLengths& lengths)
{
    VXUINT32 lastTextSize = 0;
    while (body.remaining() >= sizeof(VXUINT32)) {
        const VXUINT32 length = body.u32le();
        if (length == 0)
            return true;
        if (length < kTypeSize || length > body.remaining())
            return false;
        const VXUINT16 type = body.u16le();
        const VXBytes text = body.bytes(lastTextSize = length - kTypeSize);
        if (type == kEnd)
            return text.empty();

        if (type < kTypeCount) {
            m_texts[type] += vxZipDecodeText({text.begin(), std::ranges::find(text, 0)}, codePage());
            lengths[type] = length;
        }
        if (isTemplate && type != kUIType && body.remaining() > 0)
            body.skip(1);
    }
    return lastTextSize == 0 || body.remaining() == sizeof(VXUINT16);
}

bool ZipSfxOptions::test(const RecordLengths& lengths, bool isTemplate) const
{
    // A template reserves room for a text and its terminator.
    constexpr std::pair<RecordType, VXUINT32> kReserved[] = {
        {kProgramGroups, 4097}, {kExtensions, 1025}, {kTitle, 1025}, {kRunAfter, 1025}};

    return std::ranges::all_of(kReserved, [&](const auto& reserved) {
        const auto& [type, room] = reserved;
        if (isTemplate)
            return lengths[type] == kTypeSize + room;
        const VXUINT32 needed = m_texts[type].isEmpty() ? 0 : kTypeSize + m_texts[type].length();
        return m_flags & VX_SFX_FLAG_UTF8 ? lengths[type] >= needed : lengths[type] == needed;
    });
}

void ZipSfxOptions::validate(const VXZipSfxEngine* engine)
{
    struct Feature {
        VXUINT32 engineFlag;
        VXUINT16 blockFlags;
        RecordType text = kEnd;
    };
    constexpr Feature kFeatures[] = {
        {VX_SFX_ENGINE_UI_TYPE, 0, kUIType},
        {VX_SFX_ENGINE_TITLE, 0, kTitle},
        {VX_SFX_ENGINE_DESTINATION, 0, kDestination},
        {VX_SFX_ENGINE_RUN_AFTER, VX_SFX_FLAG_RUN_AFTER, kRunAfter},
        {VX_SFX_ENGINE_OVERWRITE, VX_SFX_OVERWRITE_MASK},
        {VX_SFX_ENGINE_SHOW_MESSAGES, VX_SFX_FLAG_SHOW_MESSAGES},
        {VX_SFX_ENGINE_LOG_FILE, VX_SFX_FLAG_LOG_FILE},
        {VX_SFX_ENGINE_CREATE_FOLDERS, VX_SFX_FLAG_CREATE_FOLDERS},
        {VX_SFX_ENGINE_UTF8, VX_SFX_FLAG_UTF8 | kFlagNeedingUtf8},
        {VX_SFX_ENGINE_PROGRAM_GROUPS, VX_SFX_FLAG_PROGRAM_GROUPS, kProgramGroups},
        {VX_SFX_ENGINE_REGISTER_EXTENSIONS, VX_SFX_FLAG_REGISTER_EXTENSIONS, kExtensions},
    };

    VX_RAISE_IF(!engine, VX_E_INVALID_PARAMETER, "pEngine == __null");
    m_flags |= VX_SFX_FLAG_UTF8;
    for (const Feature& feature : kFeatures) {
        if (engine->getFlags() & feature.engineFlag)
            continue;
        m_flags &= ~feature.blockFlags;
        m_texts[feature.text] = {};
    }
}

VXUINT32 ZipSfxOptions::getPlatform(VXStream* stream, VXUINT32 hint)
{
    return vxSfxPlatformOfProgram(stream, static_cast<VXUINT16>(hint));
}

VXCSTR ZipSfxOptions::getProgramGroupName()
{
    const std::wstring_view groups = m_texts[kProgramGroups].view();
    m_groupName.truncate(0);
    m_groupName += groups.substr(0, groups.find(L'|'));
    return m_groupName.c_str();
}

VXCSTR ZipSfxOptions::getProgramGroupItems()
{
    m_groupItems.truncate(0);
    std::wstring_view fields = m_texts[kProgramGroups].view();
    takeUntil(fields, L"|"); // The group's name, and a field for the stub alone.
    takeUntil(fields, L"|");
    for (auto field = takeUntil(fields, L"|"); field && !field->empty(); field = takeUntil(fields, L"|")) {
        takeUntil(*field, L"(");
        const auto name = takeUntil(*field, L",");
        const auto target = takeUntil(*field, L")");
        if (!name || !target)
            continue;
        for (const std::wstring_view part : {unquoted(*name), {L", "}, unquoted(*target), {L"\r\n"}})
            m_groupItems += part;
    }
    return m_groupItems.c_str();
}

VXCSTR ZipSfxOptions::getRegisterExtensionsDisplay()
{
    m_extensionList.truncate(0);
    std::wstring_view entries = m_texts[kExtensions].view();
    for (std::wstring_view separator; takeUntil(entries, L"^$"); separator = L", ") {
        if (const auto extension = takeUntil(entries, L"|")) {
            m_extensionList += separator;
            m_extensionList += *extension;
        }
    }
    return m_extensionList.c_str();
}
