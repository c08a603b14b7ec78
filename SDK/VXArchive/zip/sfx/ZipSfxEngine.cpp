#include "zip/sfx/ZipSfxEngine.h"

#include "streams/MemoryStream.h"
#include "zip/records/ZipFormat.h"
#include "zip/sfx/SfxPlatform.h"
#include "zip/write/CheckedItemStream.h"

#include <Arcavel/ByteWriter.h>

#include <algorithm>
#include <cwchar>
#include <exception>
#include <vector>

namespace {

constexpr std::size_t kScrambledSize = 0xFFFF;

/// The platform goes into the high half of an id.
constexpr VXUINT32 kPlatformUnit = 0x10000;

/// The flags that the Windows stubs had before the library said so.
constexpr std::pair<std::wstring_view, VXUINT32> kImpliedFlags[] = {{L"WIN32_X86_G", 0xFFF3}, {L"WIN32_X86_C", 0x1233}};

} // namespace

void vxScrambleSfxStub(VXMutableBytes stub)
{
    std::size_t key = std::min(stub.size(), kScrambledSize);
    for (VXBYTE& byte : stub.first(key))
        byte ^= static_cast<VXBYTE>(key--);
}

ZipSfxEngine::ZipSfxEngine(VXArchiveContext& context, VXExtractArchive& archive, VXArchiveItem& item,
                           ZipSfxKeyFile& keys)
    : m_context(&context), m_archive(&archive), m_item(item), m_keys(&keys)
{
    parseComment();
    if (m_id < kPlatformUnit)
        completeShortID();
}

void ZipSfxEngine::parseComment()
{
    constexpr int kHexadecimal = 16, kDecimal = 10;
    std::vector<std::wstring> fields;
    std::wstring_view rest = vxView(m_item.getComment());
    for (std::size_t bar; (bar = rest.find(L'|')) != rest.npos; rest.remove_prefix(bar + 1))
        fields.emplace_back(rest.substr(0, bar));
    fields.resize(4);

    m_description = fields[0].c_str();
    m_id = std::wcstoul(fields[1].c_str(), nullptr, kHexadecimal);
    m_version = std::wcstoul(fields[2].c_str(), nullptr, kDecimal);
    m_flags = std::wcstoul(fields[3].c_str(), nullptr, kDecimal);
}

void ZipSfxEngine::completeShortID()
{
    m_id += getPlatform() * kPlatformUnit;
    for (const auto& [prefix, flags] : kImpliedFlags) {
        if (vxView(getName()).starts_with(prefix))
            m_flags |= flags;
    }
}

VXUINT32 ZipSfxEngine::getPlatform() const
{
    return vxSfxPlatformOfName(vxView(getName()));
}

void* ZipSfxEngine::getInterface(VXUINT32 id)
{
    void* own = VXZipSfxEngine::getInterface(id);
    return own ? own : m_item.getInterface(id);
}

void ZipSfxEngine::save(VXStream* pStream)
{
    VX_RAISE_IF(!pStream, VX_E_INVALID_PARAMETER);
    VXBuffer stub = loadStub();
    vxScrambleSfxStub({stub.data(), stub.size()});
    if (const auto offset = vxSfxMarkOffset(stub, vxView(getName()))) {
        VXBuffer mark;
        ByteWriter(mark).u32le(ZIP_TEMP_SPAN_SIG);
        std::ranges::copy(mark, stub.data() + *offset);
    }
    vxWriteFully(pStream, stub);
}

VXBuffer ZipSfxEngine::loadStub() const
{
    VX_RAISE_IF(m_item.getSize() == 0 || m_item.getSize() > VXUINT32_MAX, VX_E_INVALID_PARAMETER);
    VXStat stat;
    m_item.getStat(stat, VX_ITEM_STAT_FULL_NAME, nullptr);
    // A wrong password may open the header of the traditional cipher; then the data fail their CRC, and the next
    // password is tried. When none is left, the stub is reported as damaged.
    std::exception_ptr damaged;
    for (;;) {
        // Each attempt asks the key file, rather than reusing what opened another stub.
        m_context->setObject(VX_OBJECT_PASSWORD_CACHE, nullptr);
        try {
            return readStub();
        } catch (const VXException& failure) {
            const bool isChecksum = failure.getStatus() == VX_E_ARCHIVE_CHECKSUM;
            if (!damaged && !isChecksum)
                throw;
            if (!damaged)
                damaged = std::current_exception();
            if (!isChecksum || !m_keys->refuseLastPassword(stat.getName()))
                std::rethrow_exception(damaged);
        }
    }
}

VXBuffer ZipSfxEngine::readStub() const
{
    VXBuffer stub;
    stub.resize(m_item.getSize());
    const VXStreamPtr memory = MemoryStream::create(stub.data(), stub.size());
    vxMake<CheckedItemStream>(m_context, *m_archive, m_item, nullptr)->copyTo(memory);
    VX_RAISE_IF(memory->tell() != stub.size(), VX_E_ARCHIVE_CHECKSUM);
    return stub;
}
