/*
 * Converts between text, raw bytes and hexadecimal digits, and makes test data that a seed repeats
 * exactly.
 */
#include "support/Testing.h"

#include <algorithm>
#include <random>

void PrintTo(const VXString& text, std::ostream* out)
{
    *out << (!text ? "(unset)" : '"' + vxNarrow(text, VX_CP_UTF8) + '"');
}

VXBytes bytesOf(std::string_view data)
{
    return vxBytes(data.data(), data.size());
}

std::string stringOf(VXBytes bytes)
{
    return {bytes.begin(), bytes.end()};
}

std::string toHex(VXBytes bytes)
{
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string hex;
    for (const VXBYTE byte : bytes)
        hex += {kDigits[byte / 16], kDigits[byte % 16]};
    return hex;
}

std::string toHex(std::string_view data)
{
    return toHex(bytesOf(data));
}

std::string fromHex(std::string_view hex)
{
    std::string digits(hex);
    std::erase(digits, ' ');
    std::string data;
    // Takes two digits at a time; a single digit left at the end becomes a byte of its own, so
    // "abc" gives 0xab and 0x0c. A pair that does not begin with a hexadecimal number makes
    // std::stoi throw.
    for (std::size_t at = 0; at < digits.size(); at += 2)
        data += static_cast<char>(std::stoi(digits.substr(at, 2), nullptr, 16));
    return data;
}

std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string data(size, 0);
    std::ranges::generate(data, [&] { return static_cast<char>(random()); });
    return data;
}

std::string randomText(std::size_t size, unsigned seed)
{
    constexpr std::string_view kWords[] = {"archive ", "the ",  "of ",    "folder ", "stream ", "a ",     "signed ",
                                           "key ",     "data ", "block ", "volume ", "and ",    "item\n", "end.\n"};
    std::mt19937 random(seed);
    std::string text;
    // The remainder of the raw generator picks each word, so the text does not depend on a
    // library's distribution classes. The last word may overshoot and is cut to the exact size
    // below.
    while (text.size() < size)
        text += kWords[random() % std::size(kWords)];
    text.resize(size);
    return text;
}
