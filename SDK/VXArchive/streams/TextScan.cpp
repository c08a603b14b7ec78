#include "streams/TextScan.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int kDosEndOfFile = 0x1A;

/// What the C and C.UTF-8 locales call printable or white space: TAB to CR and SPACE to '~'.
constexpr bool isPlainText(unsigned byte)
{
    return (byte >= '\t' && byte <= '\r') || (byte >= ' ' && byte <= '~') || byte == kDosEndOfFile;
}

} // namespace

bool isAllText(VXBytes bytes)
{
    static const auto isText = [] {
        std::array<bool, UCHAR_MAX + 1> table{};
        for (int byte = 0; byte <= UCHAR_MAX; ++byte)
            table[byte] = std::isgraph(byte) || std::isspace(byte) || byte == kDosEndOfFile;
        return table;
    }();
    static const bool isPlainLocale = [] {
        for (unsigned byte = 0; byte <= UCHAR_MAX; ++byte)
            if (isText[byte] != isPlainText(byte))
                return false;
        return true;
    }();
    if (!isPlainLocale)
        return std::ranges::all_of(bytes, [](VXBYTE byte) { return isText[byte]; });

    std::size_t start = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time: this runs over the start of every file that is added. A byte is in a range when its
    // distance above the start, as an unsigned byte, is at most the range's width.
    const auto within = [](__m128i bytes, char first, char width) {
        const __m128i distance = _mm_sub_epi8(bytes, _mm_set1_epi8(first));
        return _mm_cmpeq_epi8(_mm_min_epu8(distance, _mm_set1_epi8(width)), distance);
    };
    constexpr std::size_t kLanes = sizeof(__m128i);
    constexpr int kAllLanes = 0xFFFF;
    for (; start + kLanes <= bytes.size(); start += kLanes) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + start));
        const __m128i text = _mm_or_si128(_mm_or_si128(within(chunk, ' ', '~' - ' '), within(chunk, '\t', '\r' - '\t')),
                                          _mm_cmpeq_epi8(chunk, _mm_set1_epi8(kDosEndOfFile)));
        if (_mm_movemask_epi8(text) != kAllLanes)
            return false;
    }
#endif
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end(),
                       [](VXBYTE byte) { return isPlainText(byte); });
}

std::size_t lengthOfLine(VXBytes bytes)
{
    // Two vectorised searches beat one loop over the bytes. The window stops the search for LF from running through
    // all the data for every line of a text that only has CRs.
    constexpr std::size_t kWindow = 256;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (std::size_t start = 0; start < text.size(); start += kWindow) {
        const std::string_view window = text.substr(start, kWindow);
        const std::size_t lineFeed = window.find('\n');
        const std::size_t end = std::min(lineFeed, window.substr(0, lineFeed).find('\r'));
        if (end != window.npos)
            return start + end;
    }
    return text.size();
}

std::string_view lineEndOf(VX_EOL eol)
{
    switch (eol) {
    case VX_EOL_CRLF:
        return "\r\n";
    case VX_EOL_CR:
        return "\r";
    case VX_EOL_LF:
    case VX_EOL_HOST:
        return "\n";
    default:
        return "";
    }
}
