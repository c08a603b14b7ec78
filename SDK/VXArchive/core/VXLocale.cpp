/*
 * Converts between wide strings and bytes, in UTF-8 or in the code set of the user's locale.
 * vxInitLocale has to run first: it sets the locale and records the code set in g_codeSet, without
 * which converting a non-empty text raises an error. Each conversion sizes the caller's buffer for
 * the longest possible result, lets an encoder or decoder write into it, and ends the text with a
 * zero. What cannot be converted becomes '?' and does not fail the call.
 */
#include "core/Unicode.h"

#include <Arcavel/VXException.h>
#include <Arcavel/VXLocale.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <iconv.h>
#include <langinfo.h>

namespace {

enum class CodeSet {
    NotInitialized,
    Utf8,
    Ascii,
    Other,
};

std::atomic<CodeSet> g_codeSet = CodeSet::NotInitialized;

constexpr char kReplacement = '?';
constexpr auto kInvalidSequence = static_cast<std::size_t>(-1);
constexpr auto kIncompleteSequence = static_cast<std::size_t>(-2);

constexpr unsigned kUtf8MaxLength = 4;
constexpr unsigned kTrailBits = 6;
constexpr unsigned kTrailMask = 0x3F;
constexpr unsigned kTrailMark = 0x80;
/// By the number of trailing bytes: the smallest character that needs them, and the mark of their leading byte.
constexpr char32_t kUtf8Minimum[kUtf8MaxLength] = {0, 0x80, 0x800, 0x10000};
// The last entry is only a bound: a lead byte of 0xF8 or more counts as four trailing bytes, which
// the decoder refuses.
constexpr VXBYTE kUtf8LeadMark[kUtf8MaxLength + 1] = {0, 0xC0, 0xE0, 0xF0, 0xF8};

bool canConvert(const char* to, const char* from)
{
    iconv_t converter = iconv_open(to, from);
    return reinterpret_cast<std::intptr_t>(converter) != -1 && iconv_close(converter) == 0;
}

CodeSet adoptUserLocale()
{
    std::setlocale(LC_ALL, "");
    tzset();
    // nl_langinfo answers for the locale in force, so setlocale has to come first.
    const std::string name = nl_langinfo(CODESET);
    if (name == "UTF-8")
        return CodeSet::Utf8;
    if (name == "ANSI_X3.4-1968")
        return CodeSet::Ascii;
    if (!canConvert(name.c_str(), "UTF-8") || !canConvert("UTF-8", name.c_str())) {
        std::fputs("There is an error with your locale setting. Please choose a locale with an\n"
                   "equivalent UTF-8 locale available, or correct your installation.\n",
                   stderr);
        std::exit(EXIT_FAILURE);
    }
    return CodeSet::Other;
}

VXUINT32 checkConversion(VXUINT32 codePage)
{
    if (g_codeSet == CodeSet::NotInitialized)
        return VX_E_NOT_INITIALIZED;
    const bool known = codePage == VX_CP_ANSI || codePage == VX_CP_OEM || codePage == VX_CP_UTF8;
    return known ? VX_S_OK : VX_E_INVALID_PARAMETER;
}

bool meansUtf8(VXUINT32 codePage)
{
    // An ASCII locale is treated as UTF-8 too, of which ASCII is a subset. The C library's
    // converters serve only the other code sets, and there only the ANSI and OEM pages.
    return codePage == VX_CP_UTF8 || g_codeSet != CodeSet::Other;
}

// The four converters return the end of their output, for which the caller has made room.

char* encodeUtf8(std::wstring_view text, char* out)
{
    for (const VXCHAR wide : text) {
        // Most text that is shown is ASCII, which stands for itself.
        if (wide >= 0 && static_cast<char32_t>(wide) < kUtf8Minimum[1]) {
            *out++ = static_cast<char>(wide);
            continue;
        }
        const char32_t character = unicode::isScalar(wide) ? wide : kReplacement;
        // U+20AC reaches the minimums 0x80 and 0x800, so it has two trailing bytes; shifts by 12,
        // 6 and 0 give 0xE2 0x82 0xAC.
        unsigned trailing = 0;
        while (trailing + 1 < kUtf8MaxLength && character >= kUtf8Minimum[trailing + 1])
            ++trailing;
        *out++ = static_cast<char>(kUtf8LeadMark[trailing] | character >> (kTrailBits * trailing));
        while (trailing-- > 0)
            *out++ = static_cast<char>(kTrailMark | (character >> (kTrailBits * trailing) & kTrailMask));
    }
    return out;
}

char* encodeLocal(std::wstring_view text, char* out)
{
    std::mbstate_t state{};
    for (const VXCHAR character : text) {
        const std::size_t size = std::wcrtomb(out, character, &state);
        if (size == kInvalidSequence) {
            state = {};
            *out++ = kReplacement;
        } else {
            out += size;
        }
    }
    return out;
}

/// Decodes the sequence of two or more bytes that `text` begins with. Returns its length, or 0 when it is invalid.
std::size_t decodeUtf8Sequence(std::string_view text, VXCHAR& out)
{
    const auto lead = static_cast<VXBYTE>(text[0]);
    unsigned trailing = 0;
    while (trailing < kUtf8MaxLength && lead >= kUtf8LeadMark[trailing + 1])
        ++trailing;
    // Refuses a stray trailing byte (0x80 to 0xBF), a lead of 0xF8 or more, and a sequence cut off
    // by the end of the text.
    if (trailing == 0 || trailing == kUtf8MaxLength || trailing >= text.size())
        return 0;

    char32_t character = lead - kUtf8LeadMark[trailing];
    for (const VXBYTE byte : text.substr(1, trailing)) {
        if ((byte & ~kTrailMask) != kTrailMark)
            return 0;
        character = character << kTrailBits | (byte & kTrailMask);
    }
    // Refuses overlong forms, such as 0xC0 0x80 for zero, and surrogates, such as 0xED 0xA0 0x80
    // for 0xD800.
    if (character < kUtf8Minimum[trailing] || !unicode::isScalar(character))
        return 0;
    out = static_cast<VXCHAR>(character);
    return trailing + 1;
}

VXSTR decodeUtf8(std::string_view text, VXSTR out)
{
    for (; !text.empty(); ++out) {
        const auto lead = static_cast<VXBYTE>(text[0]);
        std::size_t size = 1;
        if (lead < kUtf8Minimum[1]) {
            *out = lead;
        } else {
            *out = kReplacement;
            // An invalid sequence costs one byte, so a cut-off 0xE2 0x82 at the end gives two '?'.
            size = std::max<std::size_t>(decodeUtf8Sequence(text, *out), 1);
        }
        text.remove_prefix(size);
    }
    return out;
}

VXSTR decodeLocal(std::string_view text, VXSTR out)
{
    std::mbstate_t state{};
    for (; !text.empty(); ++out) {
        std::size_t size = std::mbrtowc(out, text.data(), text.size(), &state);
        // A size of zero would stall the loop, and the incomplete mark would run past the text, so
        // both count as one bad byte.
        if (size == 0 || size == kInvalidSequence || size == kIncompleteSequence) {
            state = {};
            *out = kReplacement;
            size = 1;
        }
        text.remove_prefix(size);
    }
    return out;
}

} // namespace

VXBOOL vxInitLocale()
{
    // The static runs the setup once, however often this is called.
    static const CodeSet codeSet = adoptUserLocale();
    g_codeSet = codeSet;
    return codeSet == CodeSet::Utf8;
}

const char* vxUnicode2Code(VXBuffer& out, VXCSTR text, VXUINT32 length, VXUINT32* outLength, VXUINT32 codePage)
{
    if (outLength)
        *outLength = 0;
    // With any other length, a text that starts with a zero gives an empty string and not null.
    if (!text || length == 0 || (length == VX_NPOS && *text == 0)) {
        out.release();
        return nullptr;
    }
    const VXUINT32 status = checkConversion(codePage);
    VX_RAISE_IF(status != VX_S_OK, status, "err != VX_S_OK");

    const std::wstring_view source(text, wcsnlen(text, length));
    const bool utf8 = meansUtf8(codePage);
    // Room for the worst case: "ab" as UTF-8 gets 2 * 4 + 1 = 9 bytes and is then cut to 3.
    // Shrinking to a size above zero keeps the block, so the result pointer stays valid.
    out.resize(source.size() * (utf8 ? kUtf8MaxLength : MB_CUR_MAX) + 1);
    char* end = utf8 ? encodeUtf8(source, out.chars()) : encodeLocal(source, out.chars());
    *end = 0;
    out.resize(end - out.chars() + 1);
    if (outLength)
        *outLength = out.size() - 1;
    return out.chars();
}

VXSTR vxCode2Unicode(VXBuffer& out, const char* text, VXUINT32 length, VXUINT32 codePage)
{
    out.release();
    if (!text || length == 0 || (length == VX_NPOS && *text == 0))
        return nullptr;
    if (const VXUINT32 status = checkConversion(codePage); status != VX_S_OK) {
        throw VXException(status, status == VX_E_NOT_INITIALIZED ? L"Library not properly intialized"
                                                                 : L"Unable create string");
    }

    const std::string_view source(text, strnlen(text, length));
    // A decoder uses at least one byte for each character, so this is enough. The size is not cut
    // afterwards: the three bytes of U+20AC leave room for four characters, of which two are used,
    // so the terminator marks the end.
    out.resize((source.size() + 1) * sizeof(VXCHAR));
    const auto wide = static_cast<VXSTR>(out.base());
    *(meansUtf8(codePage) ? decodeUtf8(source, wide) : decodeLocal(source, wide)) = 0;
    return wide;
}
