#include "zip/sfx/SfxPlatform.h"

#include <Arcavel/ByteReader.h>

#include <algorithm>
#include <array>

namespace {

enum Platform : VXUINT32 {
    kUnknown = 0,
    kWin32 = 0x0001,
    kWin64 = 0x0002,
    kWin16 = 0x0004,
    kDos = 0x0008,
    kAix = 0x0010,
    kFreeBsd = 0x0020,
    kHpUx = 0x0040,
    kLinuxX86 = 0x0080,
    kLinuxAlpha = 0x0100,
    kLinuxPowerPc = 0x0200,
    kMacOs = 0x0400,
    kSolarisX86 = 0x0800,
    kSolarisSparc = 0x1000,
    kLinuxS390 = 0x2000,
    kItanium = 0x4000,
    kAnyUnix = 0x7FF0,
};

constexpr std::pair<std::wstring_view, Platform> kNameKeys[] = {
    {L"AIX4X", kAix},
    {L"AIX5X", kAix},
    {L"DEC", kAnyUnix},
    {L"DOS", kDos},
    {L"HPUX", kHpUx},
    {L"LNX2X_AXP", kLinuxAlpha},
    {L"LNX2X_PPC", kLinuxPowerPc},
    {L"LNX2X_X86", kLinuxX86},
    {L"NT351", kWin32},
    {L"SCO", kAnyUnix},
    {L"SOL2X_SPC", kSolarisSparc},
    {L"SOL2X_X86", kSolarisX86},
    {L"WIN16", kWin16},
    {L"WIN32", kWin32},
    {L"WIN64", kWin64},
};

/// "PE", "NE" and "MZ".
constexpr std::pair<VXUINT16, Platform> kHints[] = {{0x4550, kWin32}, {0x454E, kWin16}, {0x5A4D, kDos}};

constexpr std::string_view kElfMagic = "\177ELF";
constexpr std::string_view kDosMagic = "MZ";

struct ProgramFormat {
    std::string_view magic;
    Platform platform;
    std::optional<VXUINT32> markOffset;
};

constexpr ProgramFormat kFormats[] = {
    {"\x01\xDF", kAix, 4},          // XCOFF
    {"\x83\x01", kAnyUnix, 8},      // ECOFF
    {"\x02\x0B\x01\x08", kHpUx, 8}, // SOM, for each version of PA-RISC
    {"\x02\x10\x01\x08", kHpUx, 8}, {"\x02\x11\x01\x08", kHpUx},  {"\x02\x14\x01\x08", kHpUx},
    {"\x02\x0B\x01\x07", kHpUx},    {"\x02\x10\x01\x07", kHpUx},  {"\x02\x11\x01\x07", kHpUx},
    {"\x02\x14\x01\x07", kHpUx},    {"\xFE\xED\xFA\xCE", kMacOs}, // Mach-O
    {kElfMagic, kAnyUnix, 8},       {kDosMagic, kDos, 0x20},
};

const ProgramFormat* findFormat(VXBytes program)
{
    const std::string_view head(reinterpret_cast<const char*>(program.data()), program.size());
    const auto* found = std::ranges::find_if(kFormats, [head](const auto& row) { return head.starts_with(row.magic); });
    return found != std::end(kFormats) ? found : nullptr;
}

Platform platformOfElf(VXBytes header)
{
    constexpr std::size_t kByteOrderOffset = 5, kAbiOffset = 7, kMachineOffset = 18;
    constexpr VXBYTE kLittleEndian = 1, kBigEndian = 2;
    constexpr VXBYTE kSolarisAbi = 6, kFreeBsdAbi = 9;
    constexpr std::pair<VXUINT16, Platform> kMachines[] = {
        {2, kSolarisSparc}, {3, kLinuxX86},    {6, kLinuxX86},      {18, kSolarisSparc}, {20, kLinuxPowerPc},
        {22, kLinuxS390},   {41, kLinuxAlpha}, {43, kSolarisSparc}, {50, kItanium},
    };

    ByteReader field(header.subspan(kMachineOffset), VX_E_INVALID_PARAMETER);
    const VXBYTE order = header[kByteOrderOffset];
    const VXUINT16 machine = order == kLittleEndian ? field.u16le() : order == kBigEndian ? field.u16be() : 0;
    const auto* row = std::ranges::find(kMachines, machine, &std::pair<VXUINT16, Platform>::first);
    if (row == std::end(kMachines))
        return kAnyUnix;
    if (row->second != kLinuxX86)
        return row->second;
    return header[kAbiOffset] == kSolarisAbi ? kSolarisX86 : header[kAbiOffset] == kFreeBsdAbi ? kFreeBsd : kLinuxX86;
}

} // namespace

VXUINT32 vxSfxPlatformOfName(std::wstring_view name)
{
    for (const auto& [key, platform] : kNameKeys) {
        if (name.starts_with(key))
            return platform;
    }
    return kUnknown;
}

VXUINT32 vxSfxPlatformOfProgram(VXStream* pStream, VXUINT16 hint)
{
    for (const auto& [signature, platform] : kHints) {
        if (hint == signature)
            return platform;
    }

    VX_RAISE_IF(!pStream, VX_E_INVALID_PARAMETER);
    std::array<VXBYTE, 40> header;
    pStream->seek(0, VX_SEEK_DIR_BEGIN);
    if (vxReadFully(pStream, header.data(), header.size()) < header.size())
        return kUnknown;
    const ProgramFormat* format = findFormat(header);
    if (!format)
        return kUnknown;
    return format->magic == kElfMagic ? platformOfElf(header) : format->platform;
}

std::optional<VXUINT32> vxSfxMarkOffset(VXBytes program, std::wstring_view name)
{
    const ProgramFormat* format = findFormat(program);
    // The smallest DOS stub has no bytes to spare.
    if (!format || !format->markOffset || (format->magic == kDosMagic && name.starts_with(L"DOSJR")))
        return {};
    return *format->markOffset + sizeof(VXUINT32) <= program.size() ? format->markOffset : std::nullopt;
}
