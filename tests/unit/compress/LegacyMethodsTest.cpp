/*
 * Checks the extractors for Shrink, Implode, BXL Implode, Unix compress and CMPSC. Where no tool
 * writes a format, small writers here produce it from a BitString. For Shrink and Implode the
 * result is also wrapped in a ZIP archive for another tool to test, so that a mistake shared by
 * writer and extractor shows up. BXL Implode is compared between its two engines and with known
 * bytes. Damaged input is built by hand, down to single bits.
 */
#include "MethodTesting.h"

#include "compress/CompressLZWExtractStream.h"

#include <Arcavel/ByteWriter.h>

#include <algorithm>
#include <bit>
#include <map>
#include <numeric>
#include <set>

namespace {

/// No tool writes Shrink any more. Counts its partial clears in `clears`.
std::string shrink(const std::string& data, int& clears)
{
    // Codes 0 to 255 are bytes, 256 introduces a command, and 257 to 8191 are handed out to
    // strings, so a code needs at most 13 bits.
    constexpr unsigned kControl = 256;
    constexpr unsigned kCodes = 8192;
    BitString out;
    unsigned width = 9;
    // Sends command 1 until the code fits, each time widening by one bit. The control code and the
    // command go out as one value of twice the width: at 9 bits code 600 needs 256 | 1 << 9, or
    // 768, in 18 bits before it can follow in 10.
    const auto putCode = [&](unsigned code) {
        for (; code >> width; ++width)
            out.put(kControl | 1 << width, 2 * width);
        out.put(code, width);
    };

    std::map<std::pair<unsigned, VXBYTE>, unsigned> table;
    std::set<unsigned> freeCodes;
    for (unsigned code = kControl + 1; code < kCodes; ++code)
        freeCodes.insert(code);
    // Frees each code that no other string extends. The parents are collected before anything is
    // erased, so a string whose last extension goes in this clear stays until the next one. The
    // predicate also returns the code to `freeCodes`; the insert succeeds because a code in the
    // table is not free.
    const auto dropLeaves = [&] {
        std::set<unsigned> parents;
        for (const auto& [key, code] : table)
            parents.insert(key.first);
        std::erase_if(table,
                      [&](const auto& e) { return !parents.contains(e.second) && freeCodes.insert(e.second).second; });
    };

    // The data must not be empty: substr(1) throws on an empty string.
    unsigned current = static_cast<VXBYTE>(data[0]);
    for (const VXBYTE byte : data.substr(1)) {
        if (const auto longer = table.find({current, byte}); longer != table.end()) {
            current = longer->second;
            continue;
        }
        putCode(current);
        // The clear comes after the code is sent and before the new string is entered, an order
        // the extractor has to follow. `current` may itself be among the dropped codes, and the
        // new entry still names it as its parent.
        if (freeCodes.empty()) {
            out.put(kControl | 2 << width, 2 * width);
            dropLeaves();
            ++clears;
        }
        // The new string gets the lowest free code. The code is not sent, so the extractor must
        // choose the same one.
        table[{current, byte}] = freeCodes.extract(freeCodes.begin()).value();
        current = byte;
    }
    putCode(current);
    return out.bytes;
}

/// A complete code with lengths of up to 16 bits, for the test's Implode writer.
class FanoCode {
public:
    // Takes a power of two and starts with equal lengths, 6 bits for 64 symbols. The first step
    // gives symbol 1 a length of 5 and symbols 0 and 2 a length of 7: 1/32 + 2/128 equals the
    // former 3/64, so the code stays complete. Ten such steps reach 16 bits at symbol 20.
    explicit FanoCode(unsigned symbols) : m_lengths(symbols, std::countr_zero(symbols)), m_codes(symbols)
    {
        // Each step halves the last long code, and frees a symbol for the other half by joining two ordinary codes.
        for (unsigned joined = 1, longest = 0; m_lengths[longest] < 16; joined += 2) {
            --m_lengths[joined];
            m_lengths[joined + 1] = ++m_lengths[longest];
            longest = joined + 1;
        }
        std::vector<unsigned> order(symbols);
        std::iota(order.begin(), order.end(), 0);
        std::ranges::stable_sort(order, {}, [&](unsigned symbol) { return m_lengths[symbol]; });
        unsigned code = 0;
        // Codes are handed out from 0 upwards, the longest first and, among equal lengths, the
        // highest symbol first. They are kept left-aligned in 16 bits, so a code of length n takes
        // up 1 << (16 - n) values.
        for (auto symbol = order.rbegin(); symbol != order.rend(); ++symbol) {
            m_codes[*symbol] = code;
            code += 1 << (16 - m_lengths[*symbol]);
        }
    }

    // Writes the number of length bytes less one, then a byte per symbol. Its low four bits hold
    // the length less one, and the high four, the number of repeats, stay 0.
    void describe(BitString& out) const
    {
        out.put(m_lengths.size() - 1, 8);
        for (const unsigned length : m_lengths)
            out.put(length - 1, 8);
    }

    // A code goes out from its top bit down, while BitString fills bytes from the lowest bit, so
    // the bits are put one at a time.
    void put(BitString& out, unsigned symbol) const
    {
        for (unsigned bit = 0; bit < m_lengths[symbol]; ++bit)
            out.put(m_codes[symbol] >> (15 - bit), 1);
    }

private:
    std::vector<unsigned> m_lengths;
    std::vector<unsigned> m_codes;
};

/// Nor does any tool write Implode.
std::string implode(const std::string& data, bool largeDictionary, bool codedLiterals)
{
    const unsigned lowBits = largeDictionary ? 7 : 6;
    const std::size_t dictionary = 64U << lowBits;
    const std::size_t minLength = codedLiterals ? 3 : 2;
    const FanoCode literals(256);
    const FanoCode matches(64);
    BitString out;
    if (codedLiterals)
        literals.describe(out);
    // The same code is described twice because lengths and distances each have a table of their
    // own.
    matches.describe(out);
    matches.describe(out);

    // The zeros in front stand for the dictionary before the data starts, so a match may reach
    // back there.
    const std::string text = std::string(dictionary, '\0') + data;
    for (std::size_t at = dictionary; at < text.size();) {
        // The search finds at least the place `at` itself, which means no match. Otherwise it
        // finds the earliest place in the dictionary and so the largest distance. A match may run
        // on into the bytes it produces.
        const std::size_t from = text.find(text.substr(at, minLength), at - dictionary);
        std::size_t length = 0;
        while (from < at && at + length < text.size() && length < minLength + 63 + 255 &&
               text[from + length] == text[at + length])
            ++length;
        out.put(length < minLength, 1);
        if (length < minLength) {
            const VXBYTE byte = text[at++];
            codedLiterals ? literals.put(out, byte) : out.put(byte, 8);
            continue;
        }
        // The distance less one is split: with 6 low bits, distance 1000 gives 999 = 15 * 64 + 39,
        // so 39 goes out plainly and 15 as a code.
        out.put(at - from - 1, lowBits);
        matches.put(out, (at - from - 1) >> lowBits);
        // A coded 63 means that a byte with the rest follows. With a minimum of 2, length 100
        // gives 63 and then 35.
        matches.put(out, std::min<std::size_t>(length - minLength, 63));
        if (length - minLength >= 63)
            out.put(length - minLength - 63, 8);
        at += length;
    }
    return out.bytes;
}

std::string uncompress(const std::string& compressed)
{
    const auto output = vxMake<StringStream>();
    CompressLZWExtractStream::create(vxMake<StringStream>(compressed, 5))->copyTo(output);
    return output->data;
}

std::string nineBitCodes(std::initializer_list<unsigned> codes)
{
    BitString out;
    for (const unsigned code : codes)
        out.put(code, 9);
    return out.bytes;
}

// The other tool checks the test's own writer, and the extractor must then give back the same
// data.
void expectPeerAndWeExpand(const std::string& peer, const VXCompressedEntry& entry, const std::string& compressed,
                           const std::string& data)
{
    const TempFolder folder;
    folder.write("a.zip", zipAround(entry, compressed, data));
    folder.run(peer + " a.zip");
    EXPECT_TRUE(expandEntry(entry, compressed) == data);
}

/// CMPSC data with 9-bit symbols, whose dictionary has `entries` from index 256 on.
std::string cmpsc(std::string_view entries, std::initializer_list<unsigned> symbols, bool deflated = false)
{
    // Each entry has 8 bytes, and the first 256 stand for the single bytes, so `entries` starts at
    // index 256.
    std::string dictionary = std::string(256 * 8, '\0') + fromHex(entries);
    // The deflated form is filled up to all 512 entries that 9-bit symbols can name. The size
    // written below is then that of the deflated bytes.
    if (deflated) {
        dictionary.resize(512 * 8);
        dictionary = compressWith(VX_COMPRESS_METHOD_DEFLATE, 5, 0, dictionary);
    }
    VXBuffer data;
    ByteWriter out(data);
    out.u8(1).u8(deflated ? 0xC9 : 0x89).u32le(dictionary.size()).bytes(bytesOf(dictionary));
    VXUINT64 bits = 0;
    unsigned shift = 64;
    // Symbols fill the 64 bits from the top, so there is room for seven. Four take 36 bits and
    // leave `shift` at 28, and the three bytes not touched are cut off at the end.
    for (const unsigned symbol : symbols)
        bits |= VXUINT64{symbol} << (shift -= 9);
    out.u64be(bits);
    return stringOf(data.bytes().first(data.size() - shift / 8));
}

} // namespace

TEST(Shrink, FollowsPartialClears)
{
    // From the second clear on, unzip and 7z disagree about which codes are free.
    for (const auto& [peer, size] : {std::pair{"unzip -t", 30'000}, {"7z t", 200'000}}) {
        const std::string data = std::string(100, 'a') + mixedData(size);
        int clears = 0;
        expectPeerAndWeExpand(peer, {VX_COMPRESS_METHOD_SHRINK}, shrink(data, clears), data);
        // Without a partial clear the test would pass without having tested one.
        EXPECT_GT(clears, 0) << peer;
    }
}

TEST(Shrink, RefusesBadCommands)
{
    BitString tooWide;
    tooWide.put('a', 9);
    for (unsigned width = 9; width <= 13; ++width)
        tooWide.put(256 | 1 << width, 2 * width);
    // An unknown command, a control code without a command, and five widenings, the last of which
    // asks for 14 bits.
    for (const std::string& bad : {nineBitCodes({'a', 256, 3}), nineBitCodes({'a', 256}), tooWide.bytes})
        EXPECT_RAISES(VX_E_COMPRESS_PROCESS, expandEntry({VX_COMPRESS_METHOD_SHRINK}, bad));
}

TEST(Implode, ExpandsAllFourVariants)
{
    // The zeros at the start match the empty dictionary, which makes the writer use distances that
    // reach before the data.
    const std::string data = std::string(400, '\0') + mixedData(70'000);
    // Flag 2 selects the large dictionary and flag 4 the coded literals.
    for (const VXUINT16 flags : {0, 2, 4, 6})
        expectPeerAndWeExpand("unzip -t", {VX_COMPRESS_METHOD_IMPLODE, flags}, implode(data, flags & 2, flags & 4),
                              data);
}

// A length byte such as f5 means 16 codes of 6 bits, so four of them make a complete set of 64.
// With f6 the codes fill half the space, and with f4 twice as much as there is.
TEST(Implode, RefusesBadCodes)
{
    // Cut short; too many runs; too few lengths; too many; not complete; over-subscribed.
    for (const char* bad : {"03 f5f5", "40", "02 f5f5f5", "04 f5f5f5e515", "03 f6f6f6f6", "03 f4f4f4f4"})
        EXPECT_RAISES(VX_E_COMPRESS_BAD_DATA, expandEntry({VX_COMPRESS_METHOD_IMPLODE}, fromHex(bad))) << bad;
}

TEST(BxlImplode, BothEnginesGiveTheSameBytesAndReadThemBack)
{
    const VXCompressedEntry entry{VX_COMPRESS_METHOD_BXL_IMPLODE};
    for (const std::size_t size : {0, 1, 4096, 8191, 100'000}) {
        const std::string data = mixedData(size);
        for (const VXUINT16 dictionary : {1024, 2048, 4096}) {
            for (const VXUINT16 mode : {VXUINT16{0}, VX_COMPRESS_OPTION_CODED_LITERALS}) {
                SCOPED_TRACE(testing::Message() << size << " bytes, dictionary " << dictionary << ", mode " << mode);
                const std::string compressed = compressWith(entry.method, dictionary, mode, data);
                EXPECT_TRUE(compressWith(entry.method, dictionary, mode | VX_COMPRESS_OPTION_STREAMING, data) ==
                            compressed);
                EXPECT_TRUE(expandEntry(entry, compressed) == data);

                // The extractor must leave the source right behind its data, although more bytes
                // follow.
                const auto source = vxMake<StringStream>(compressed + "what follows");
                EXPECT_TRUE(readToEnd(vxCreateEntryExtractStream(source, entry), 7) == data);
                EXPECT_EQ(source->position, compressed.size());
            }
        }
    }
}

TEST(BxlImplode, TheBlockEngineTakesOnlyItsThreeDictionaries)
{
    for (const VXUINT16 dictionary : {0, 512, 1023, 3000, 8192})
        EXPECT_RAISES(VX_E_INVALID_PARAMETER, compressWith(VX_COMPRESS_METHOD_BXL_IMPLODE, dictionary, 0, "abc"))
            << dictionary;
}

TEST(BxlImplode, GivesTheKnownBytes)
{
    const auto compress = [](VXUINT16 mode, const std::string& data) {
        return toHex(compressWith(VX_COMPRESS_METHOD_BXL_IMPLODE, 4096, mode, data));
    };
    // The first two bytes are the literal mode and the dictionary, and the end mark is ff01 in 16
    // bits. For "A" a zero bit and 0x41 take nine bits, 82 and a zero bit; the end mark shifted up
    // by nine gives 02 fe 01.
    EXPECT_EQ(compress(0, ""), "000601ff");
    EXPECT_EQ(compress(0, "A"), "00068202fe01");
    EXPECT_EQ(compress(VX_COMPRESS_OPTION_CODED_LITERALS, " "), "01063ee01f");

    // Two literals; then 516 bytes from distance 2, and 516 from distance 518, the farthest place that has them all.
    BitString run;
    run.put(0x0600, 16);
    run.put('x' << 1 | 'x' << 10, 18);
    // The length is 264 plus the 252 held in eight bits. The last six bits hold the low part of
    // the distance less one: 1 for distance 2, and 5 below for 517 = 8 * 64 + 5.
    run.put(1 | 252 << 8 | 0b11 << 16 | 1 << 18, 24);
    run.put(1 | 252 << 8 | 0b011110 << 16 | 5 << 22, 28);
    // The bits built here end within the eleventh byte, so the first ten bytes, 20 hex digits, are
    // compared.
    EXPECT_EQ(compress(0, std::string(3000, 'x')).substr(0, 20), toHex(run.bytes).substr(0, 20));
}

TEST(BxlImplode, ReportsDamageAndShowsNoOldMemory)
{
    const VXCompressedEntry entry{VX_COMPRESS_METHOD_BXL_IMPLODE};
    const std::string cut = compressWith(entry.method, 4096, 0, mixedData(5000)).substr(0, 300);
    EXPECT_RAISES(VX_E_COMPRESS_PROCESS, expandEntry(entry, cut));
    EXPECT_RAISES(VX_E_COMPRESS_PREMATURE_END, expandEntry(entry, cut, VX_COMPRESS_OPTION_STREAMING));
    for (const char* header : {"0007 8202fe01", "0206 8202fe01"})
        EXPECT_RAISES(VX_E_COMPRESS_PROCESS, expandEntry(entry, fromHex(header)));

    // The first item copies three bytes from distance 64 when nothing has been written yet. They
    // must come out as zeros, not as whatever the memory held.
    BitString beforeTheStart;
    beforeTheStart.put(0x0600, 16);
    beforeTheStart.put(0b11111 | 63 << 5, 11);
    beforeTheStart.put(0xFF01, 16);
    EXPECT_EQ(toHex(expandEntry(entry, beforeTheStart.bytes)), "000000");
}

TEST(UnixCompress, ExpandsWhatCompressWrites)
{
    const TempFolder folder;
    // The change of content makes compress clear its table.
    const std::string data = std::string(5000, 'a') + mixedData(400'000) + randomBytes(200'000) + randomText(100'000);
    folder.write("data", data);
    for (const std::string bits : {"10", "12", "16"})
        EXPECT_TRUE(uncompress(folder.run("compress -f -b " + bits + " <data")) == data) << bits;
}

TEST(UnixCompress, RefusesBadHeadersAndImpossibleCodes)
{
    const std::string header = fromHex("1f9d90");
    EXPECT_EQ(uncompress(header), "");
    // Without the 0x80 bit in the third byte, 256 is an ordinary code: the first new string, "aa".
    // With it, as in `header`, new strings start at 257, so 258 straight after one byte is not
    // defined yet.
    EXPECT_EQ(uncompress(fromHex("1f9d10") + nineBitCodes({'a', 256, 'b'})), "aaab");
    for (const std::string& bad : {fromHex("1f9d"), fromHex("1f8b90"), fromHex("1f9d91"), header + nineBitCodes({257}),
                                   header + nineBitCodes({'a', 258})})
        EXPECT_RAISES(VX_E_COMPRESS_BAD_DATA, uncompress(bad)) << toHex(bad);
}

TEST(Cmpsc, ExpandsChainedEntriesFromEitherFormOfDictionary)
{
    // "abc"; "def" after it; and "z" after "abc" and a gap.
    constexpr std::string_view kEntries = "03 61626300000000  6100 6465660000 03  2100 7a00000000 05";
    for (const bool deflated : {false, true}) {
        const auto extractor = vxCreateEntryExtractStream(
            vxMake<StringStream>(cmpsc(kEntries, {257, '-', 256, 258}, deflated)), {VX_COMPRESS_METHOD_CMPSC});
        // Steps of one byte split the strings of the dictionary over many reads. The seek makes
        // the second round start from the beginning.
        for (const VXUINT32 step : {1000, 1}) {
            EXPECT_EQ(readToEnd(extractor, step), std::string("abcdef-abcabc\0\0z", 16));
            extractor->seek(0, VX_SEEK_DIR_BEGIN);
        }
    }
}

// The first five break the header or the dictionary as a whole. Then come a symbol beyond the last
// entry, an entry that names itself as its parent, and two with 6 and 7 characters, where the 8
// bytes have room for five beside the parent and the position.
TEST(Cmpsc, RefusesBadHeadersAndDictionaries)
{
    const struct {
        std::string data;
        VXUINT32 status;
    } cases[] = {
        {fromHex("02 89 01000000 00"), VX_E_COMPRESS_INIT},
        {fromHex("01 49 01000000 00"), VX_E_COMPRESS_INIT},
        {fromHex("01 8e 01000000 00"), VX_E_COMPRESS_INIT},
        {fromHex("01 89 ffffffff 00"), VX_E_COMPRESS_INIT},
        {fromHex("01 c9 02000000 0300"), VX_E_COMPRESS_INIT},
        {cmpsc("", {256}), VX_E_COMPRESS_BAD_DATA},
        {cmpsc("2100 7a00000000 00", {256}), VX_E_COMPRESS_BAD_DATA},
        {cmpsc("c000 7a00000000 ff", {256}), VX_E_COMPRESS_BAD_DATA},
        {cmpsc("e000 7a00000000 00", {256}), VX_E_COMPRESS_BAD_DATA},
    };
    for (const auto& c : cases)
        EXPECT_RAISES(c.status, expandEntry({VX_COMPRESS_METHOD_CMPSC}, c.data)) << &c - cases;
}
