#include "BREVIKC/console/LocalText.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cwchar>

#include <langinfo.h>

namespace {

constexpr int kLongestUtf8Sequence = 4;

/// 0 for ASCII, 1 inside a UTF-8 sequence, and at its start the length of the sequence.
int leadingOnes(char byte)
{
    return std::countl_one(static_cast<unsigned char>(byte));
}

/// The engine reads and writes the plain C locale as UTF-8 too.
bool isUtf8()
{
    const std::string_view codeSet = nl_langinfo(CODESET);
    return codeSet == "UTF-8" || codeSet == "ANSI_X3.4-1968";
}

std::size_t utf8Length(std::string_view text)
{
    const int length = leadingOnes(text.front());
    if (length > kLongestUtf8Sequence)
        return 1;
    const std::string_view tail = text.substr(1, length - 1);
    return std::ranges::all_of(tail, [](char byte) { return leadingOnes(byte) == 1; }) ? length : 1;
}

std::size_t multiByteLength(std::string_view text)
{
    constexpr auto kInvalid = static_cast<std::size_t>(-1);
    constexpr auto kIncomplete = static_cast<std::size_t>(-2);
    std::mbstate_t state{};
    const std::size_t length = std::mbrlen(text.data(), text.size(), &state);
    return length == kIncomplete ? text.size() + 1 : length == kInvalid ? 1 : length;
}

} // namespace

std::size_t characterLength(std::string_view text)
{
    if (leadingOnes(text.front()) == 0)
        return 1;
    return isUtf8() ? utf8Length(text) : multiByteLength(text);
}

std::size_t lastCharacterStart(std::string_view text)
{
    // Not every code page can be read backwards. In UTF-8 no sequence holds an ASCII byte, so every one starts a
    // character, and the walk can begin at the last of them.
    std::size_t last = 0;
    if (isUtf8()) {
        const auto ascii = std::find_if(text.rbegin(), text.rend(), [](char byte) { return leadingOnes(byte) == 0; });
        last = ascii == text.rend() ? 0 : static_cast<std::size_t>(text.rend() - ascii) - 1;
    }
    for (std::size_t next = last; next < text.size(); next += characterLength(text.substr(next)))
        last = next;
    return last;
}

std::size_t countCharacters(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t next = 0; next < text.size(); next += characterLength(text.substr(next)))
        ++count;
    return count;
}
