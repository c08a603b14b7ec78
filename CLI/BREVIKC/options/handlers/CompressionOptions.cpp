// The options that choose the compression method. The four named speeds select a built-in profile; all others change
// the custom profile, so that a method and a level combine in either order.

#include "BREVIKC/options/handlers/Families.h"

#include <Arcavel/VXCompressProfile.h>
#include <Arcavel/VXCompressStream.h>

namespace {

constexpr VXUINT32 kMaxLevel = 9;
constexpr VXUINT16 kDefaultDictionarySize = 4096;
constexpr VXUINT64 kMinPpmdOrder = 2;
constexpr VXUINT64 kMaxPpmdOrder = 16;
constexpr VXUINT16 kDefaultPpmdMegabytes = 8;
constexpr VXUINT64 kMaxPpmdMegabytes = 256;

/// The other values of the table are dictionary sizes.
enum ImplodeWord : VXUINT32 {
    kImplodeNone,
    kImplodeBinary,
    kImplodeAscii,
    kImplodeStream
};

constexpr Keyword kImplodeWords[] = {
    {"NONE", kImplodeNone},   {"BINARY", kImplodeBinary},
    {"ASCII", kImplodeAscii}, {"STREAM", kImplodeStream},
    {"1024", 1024},           {"2048", 2048},
    {"4096", 4096},
};

void selectProfile(ZipOptions& options, OptionId option, VXCompressProfile& profile, const VXCompressMethod& method)
{
    const auto* current = options.getOptObject<VXCompressProfile>(VX_OPT_COMPRESS_PROFILE);
    const bool differs = current && current->getCompressMethod() != method;
    if (!policyAllows(option, options.isLocked(VX_LOCK_COMPRESS_PROFILE), differs))
        return;
    profile.setCompressMethod(method);
    options.optionData->setObject(VX_OPT_COMPRESS_PROFILE, &profile);
}

template <OptionId Option, VXCSTR Name>
VXUINT32 useProfile(ZipOptions& options, const char*)
{
    if (const auto profile = options.optionData->findCompressProfile(Name))
        selectProfile(options, Option, *profile, VXCompressMethod(profile->getCompressMethod()));
    return 0;
}

using MethodChange = VXUINT32 (*)(VXCompressMethod& method, const char* value);

template <OptionId Option, MethodChange Change>
VXUINT32 customize(ZipOptions& options, const char* value)
{
    const auto profile = options.optionData->findCompressProfile(VX_PROFILE_CUSTOM);
    VXCompressMethod method = profile ? profile->getCompressMethod() : VXCompressMethod();
    const VXUINT32 status = Change(method, value);
    if (status == 0 && profile)
        selectProfile(options, Option, *profile, method);
    return status;
}

/// Keeps the level, as far as the new method has such a level.
void switchMethod(VXCompressMethod& method, VX_COMPRESS_METHOD id)
{
    method.setMethodID(id);
    method.setLevel(method.getLevel());
}

template <VX_COMPRESS_METHOD Id>
VXUINT32 toMethod(VXCompressMethod& method, const char*)
{
    switchMethod(method, Id);
    return 0;
}

template <VX_COMPRESS_METHOD Id>
VXUINT32 toDefaultsOf(VXCompressMethod& method, const char*)
{
    method = VXCompressMethod(Id);
    return 0;
}

VXUINT32 toImplode(VXCompressMethod& method, const char* value)
{
    switchMethod(method, VX_COMPRESS_METHOD_BXL_IMPLODE);
    if (!value) {
        method.setLevel(kDefaultDictionarySize);
        return 0;
    }
    for (const std::string_view element : splitList(value)) {
        VXUINT32 word = kImplodeNone;
        if (const VXUINT32 status = vxSearchOption(element, kImplodeWords, word))
            return status;
        if (word == kImplodeBinary)
            method.setOptions(method.getOptions() & ~VX_COMPRESS_OPTION_CODED_LITERALS);
        else if (word == kImplodeAscii)
            method.setOptions(method.getOptions() | VX_COMPRESS_OPTION_CODED_LITERALS);
        else if (word == kImplodeStream)
            method.setOptions(method.getOptions() | VX_COMPRESS_OPTION_STREAMING);
        else if (word != kImplodeNone)
            method.setLevel(static_cast<VXUINT16>(word));
    }
    return 0;
}

std::optional<VXUINT32> parseDigit(std::string_view text, VXUINT32 max)
{
    return text.size() == 1 ? parseNumber(text, 0, max) : std::nullopt;
}

VXUINT32 toLzma(VXCompressMethod& method, const char* value)
{
    switchMethod(method, VX_COMPRESS_METHOD_LZMA);
    if (!value)
        return 0;
    const auto level = parseDigit(value, 1);
    if (!level)
        return ERR_UNKNOWN_SUB_OPTION;
    method.setLevel(static_cast<VXUINT16>(*level));
    return 0;
}

/// The value is "order" or "order,megabytes".
VXUINT32 toPpmd(VXCompressMethod& method, const char* value)
{
    switchMethod(method, VX_COMPRESS_METHOD_PPMD);
    method.setOptions(kDefaultPpmdMegabytes);
    if (!value)
        return 0;

    std::string_view rest = value;
    const auto order = takeDigits(rest, kMaxPpmdOrder);
    if (!order || *order < kMinPpmdOrder)
        return ERR_UNKNOWN_SUB_OPTION;
    method.setLevel(static_cast<VXUINT16>(*order));
    if (!rest.starts_with(','))
        return 0;

    rest.remove_prefix(1);
    const auto megabytes = takeDigits(rest, kMaxPpmdMegabytes);
    if (!megabytes)
        return ERR_UNKNOWN_SUB_OPTION;
    method.setOptions(static_cast<VXUINT16>(*megabytes));
    return 0;
}

/// Level 0 is the method's default. Storing has no levels, so it gives way to Deflate.
void compressAtLevel(VXCompressMethod& method, VXUINT16 level)
{
    if (method.getMethodID() == VX_COMPRESS_METHOD_STORE)
        method = VXCompressMethod(VX_COMPRESS_METHOD_DEFLATE, level);
    else
        method.setLevel(level);
}

VXUINT32 toLevel(VXCompressMethod& method, const char* value)
{
    if (!value)
        return 0;
    const auto level = parseDigit(value, kMaxLevel);
    if (!level)
        return ERR_UNKNOWN_SUB_OPTION;
    if (*level == 0)
        method = VXCompressMethod(VX_COMPRESS_METHOD_STORE);
    else
        compressAtLevel(method, static_cast<VXUINT16>(*level));
    return 0;
}

VXUINT32 toDefaultLevel(VXCompressMethod& method, const char*)
{
    compressAtLevel(method, 0);
    return 0;
}

template <OptionId Option, MethodChange Change, MethodChange Undo = toDefaultsOf<VX_COMPRESS_METHOD_DEFLATE>>
constexpr OptionEntry kCustom{Option, customize<Option, Change>, customize<Option, Undo>};

constexpr OptionEntry kEntries[] = {
    {OPT_SPEED, useProfile<OPT_SPEED, VX_PROFILE_SPEED>},
    {OPT_FAST, useProfile<OPT_FAST, VX_PROFILE_FAST>},
    {OPT_NORMAL, useProfile<OPT_NORMAL, VX_PROFILE_NORMAL>},
    {OPT_MAXIMUM, useProfile<OPT_MAXIMUM, VX_PROFILE_MAXIMUM>},
    {OPT_STORE, customize<OPT_STORE, toDefaultsOf<VX_COMPRESS_METHOD_STORE>>},
    kCustom<OPT_DEFLATE64, toMethod<VX_COMPRESS_METHOD_DEFLATE64>>,
    kCustom<OPT_BZIP2, toMethod<VX_COMPRESS_METHOD_BZIP2>>,
    kCustom<OPT_BXLIMPLODE, toImplode>,
    kCustom<OPT_LZMA, toLzma>,
    kCustom<OPT_PPMD, toPpmd>,
    kCustom<OPT_LEVEL, toLevel, toDefaultLevel>,
};

} // namespace

constinit const OptionFamily kCompressionOptions = kEntries;
