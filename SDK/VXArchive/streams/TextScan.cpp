#include "streams/TextScan.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>

bool isAllText(VXBytes bytes)
{
    static const auto isText = [] {
        constexpr int kDosEndOfFile = 0x1A;
        std::array<bool, UCHAR_MAX + 1> table{};
        for (int byte = 0; byte <= UCHAR_MAX; ++byte)
            table[byte] = std::isgraph(byte) || std::isspace(byte) || byte == kDosEndOfFile;
        return table;
    }();
    return std::ranges::all_of(bytes, [](VXBYTE byte) { return isText[byte]; });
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
