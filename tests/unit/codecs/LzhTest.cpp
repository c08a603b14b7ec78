/*
 * Feeds hand-made bit sequences to the LZH, fast ARJ and LZ5 decoders and checks the exact output
 * or the refusal. Tests write data as Fields, and expand() packs these into bytes and runs the
 * decoder over them. onlyLength() and monotonous() build blocks whose codes have a single symbol
 * and so take no bits, which keeps the cases short. The LZ5 test has its own runner, since its
 * data are whole bytes.
 */
#include "codecs/Lzh.h"
#include "support/Testing.h"

#include <optional>
#include <vector>

namespace {

/// Values with their widths, most significant bit first.
using Fields = std::vector<std::pair<unsigned, unsigned>>;

Fields operator+(Fields a, const Fields& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// Nothing when the data are refused. Without a `method` they are of ARJ's fast one.
std::optional<std::string> expand(const codecs::LzhMethod* method, const Fields& fields, std::uint64_t size)
{
    struct Run {
        std::string input;
        std::string output;
    } run;
    unsigned used = 0;
    for (auto [value, width] : fields) {
        // Packs from the highest bit down, both in the value and in the byte. {0, 5} and {19, 5}
        // become 00000100 11000000, the bytes 0x04 0xC0.
        for (; width > 0; --width, ++used) {
            run.input.resize(used / 8 + 1);
            run.input.back() |= static_cast<char>((value >> (width - 1) & 1) << (7 - used % 8));
        }
    }

    const auto read = [](std::uint8_t* buffer, std::uint32_t, void* context) {
        std::string& input = static_cast<Run*>(context)->input;
        // Hands out one byte per call whatever the buffer's size, so the decoder must cope with
        // the shortest reads. At the end of the input it returns 0.
        const auto count = static_cast<std::uint32_t>(input.copy(reinterpret_cast<char*>(buffer), 1));
        input.erase(0, count);
        return count;
    };
    const auto write = [](const std::uint8_t* data, std::uint32_t length, void* context) {
        static_cast<Run*>(context)->output.append(data, data + length);
    };
    const bool sound =
        method ? codecs::expandLzh(*method, size, read, write, &run) : codecs::expandArjFast(size, read, write, &run);
    return sound ? std::optional(run.output) : std::nullopt;
}

Fields onlyLength(unsigned symbol)
{
    // A count of 0 says that a single symbol follows, which afterwards needs no bits in the data.
    return {{0, 5}, {symbol, 5}};
}

/// A block whose three codes have one symbol each.
Fields monotonous(unsigned count, unsigned character, unsigned position = 0)
{
    // The block is complete after these 54 bits: `count` characters follow without any bits, and
    // matches use the one position symbol.
    return Fields{{count, 16}} + onlyLength(0) + Fields{{0, 9}, {character, 9}, {0, 5}, {position, 5}};
}

TEST(Lzh, DecodesTheCornersOfTheFormat)
{
    // A count of 0 in the 16-bit field stands for 65,536 characters.
    EXPECT_EQ(expand(&codecs::kArj, monotonous(0, 'a') + monotonous(1, 'b'), 65537), std::string(65536, 'a') + 'b');
    // Character 509 is the longest match, 509 - 256 + 3 = 256 bytes, and position 0 repeats the
    // last byte. The requested size cuts it off at 200.
    EXPECT_EQ(expand(&codecs::kLh7, monotonous(1, 'a') + monotonous(1, 509), 200), std::string(200, 'a'));
    // Position symbol 16 takes 15 more bits, so this is 32,768 + 32,767 = 65,535, or 65,536 bytes
    // back. Nothing was written there yet, so it reads as zeros.
    EXPECT_EQ(expand(&codecs::kLh7, monotonous(1, 256, 16) + Fields{{0x7FFF, 15}}, 3), std::string(3, '\0'));
    EXPECT_EQ(expand(&codecs::kLh5, {}, 0), "");

    // All bits set give the match of 256 bytes. It reaches back before the literal, where the
    // window holds zeros.
    const Fields farthestAndLongest = {{0x3FFF, 14}, {0x1FFFF, 17}};
    EXPECT_EQ(expand(nullptr, Fields{{'x', 9}} + farthestAndLongest, 257), 'x' + std::string(256, '\0'));
}

TEST(Lzh, RefusesCorruptData)
{
    const Fields block = {{1, 16}};
    // Adds 80 zero bytes after each case, so that a refusal comes from the damage and not from
    // missing input.
    const Fields plenty(40, {0, 16});
    // In "length above 16" the 7 grows by one for each of the ten 1 bits, to 17. In "zeros beyond
    // the last character" a run of 20 + 511 = 531 overshoots 510 characters. In "position outside
    // the window" the position is 16,384 + 10,240 = 26,624, one too far.
    const std::pair<const char*, Fields> cases[] = {
        {"too many length symbols", block + Fields{{20, 5}}},
        {"only length symbol out of range", block + onlyLength(19)},
        {"length above 16", block + Fields{{1, 5}, {7, 3}, {0x3FF, 10}}},
        {"oversubscribed", block + Fields{{3, 5}, {1, 3}, {1, 3}, {1, 3}, {0, 2}}},
        {"incomplete", block + Fields{{2, 5}, {1, 3}, {2, 3}}},
        {"too many characters", block + onlyLength(3) + Fields{{511, 9}}},
        {"zeros beyond the last character", block + onlyLength(2) + Fields{{510, 9}, {511, 9}}},
        {"only character out of range", monotonous(1, 510)},
        {"only position out of range", monotonous(1, 256, 17)},
        {"position outside the window", monotonous(1, 256, 15) + Fields{{26624 - 16384, 14}}},
    };
    for (const auto& [name, fields] : cases)
        EXPECT_EQ(expand(&codecs::kArj, fields + plenty, 1), std::nullopt) << name;

    // The data end long before the size is reached, which must lead to a refusal and not to
    // endless output.
    EXPECT_EQ(expand(&codecs::kLh7, monotonous(1, 'a'), UINT64_MAX), std::nullopt);
    EXPECT_EQ(expand(nullptr, {{'x', 9}}, UINT64_MAX), std::nullopt);
}

} // namespace

TEST(Lzh, Lz5StartsFromItsPatternAndRefusesDataThatEndEarly)
{
    const auto expandLz5 = [](std::string input, std::uint64_t size) -> std::optional<std::string> {
        struct Run {
            std::string input;
            std::string output;
        } run{std::move(input), {}};
        const auto read = [](std::uint8_t* buffer, std::uint32_t size, void* context) {
            std::string& rest = static_cast<Run*>(context)->input;
            const auto count = static_cast<std::uint32_t>(rest.copy(reinterpret_cast<char*>(buffer), size));
            rest.erase(0, count);
            return count;
        };
        const auto write = [](const std::uint8_t* data, std::uint32_t length, void* context) {
            static_cast<Run*>(context)->output.append(data, data + length);
        };
        return codecs::expandLz5(size, read, write, &run) ? std::optional(run.output) : std::nullopt;
    };
    // A match of 4 at 0xD41, among the rising bytes of the pattern, and a literal; then 3 bytes at 0xFEE, where
    // writing began and which the first of them have taken.
    const std::string packed = {'\x02', '\x41', '\xD1', 'z', '\xEE', '\xF0', '\x00'};
    // The flags 0x02 are read from the lowest bit: match, literal, match. The bytes 0x41 0xD1 give
    // position 0xD41 and length 1 + 3.
    EXPECT_EQ(expandLz5(packed, 8), "ABCDzABC");
    // After 8 bytes the next flag asks for another match, but only one of its two bytes is left.
    EXPECT_EQ(expandLz5(packed, 5 + 18), std::nullopt);
}
