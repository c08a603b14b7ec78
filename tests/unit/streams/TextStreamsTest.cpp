#include "streams/EOLTranslationStream.h"
#include "streams/HashStream.h"
#include "streams/LineStream.h"
#include "streams/TextScan.h"
#include "support/StringStream.h"
#include "support/Testing.h"

#include <algorithm>
#include <cctype>
#include <climits>

using namespace std::string_literals;

namespace {

using Lines = std::vector<std::string>;

Lines linesOf(const std::string& text, VXUINT32 flags, VXUINT32 maxRead, VXUINT32 lineSize = 100)
{
    const VXStreamPtr stream = vxCreateLineStream(vxMake<StringStream>(text, maxRead), flags);
    Lines lines;
    for (std::string line; !(line = readOnce(stream, lineSize)).empty() || !(stream->getStat() & VX_STREAM_EOF);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(EOLTranslationStream, TranslatesWhereverTheChunksEnd)
{
    const std::string longLine(700, 'x');
    const std::string text = "\na\r\nb\r\r\n" + longLine + "\n\rc\r";
    const std::pair<VX_EOL, std::string> cases[] = {
        {VX_EOL_CRLF, "\r\na\r\nb\r\n\r\n" + longLine + "\r\n\r\nc\r\n"},
        {VX_EOL_CR, "\ra\rb\r\r" + longLine + "\r\rc\r"},
        {VX_EOL_HOST, "\na\nb\n\n" + longLine + "\n\nc\n"},
        {VX_EOL_REMOVE, "ab" + longLine + "c"},
        {VX_EOL{7}, text},
    };
    for (const auto& [eol, expected] : cases) {
        for (const VXUINT32 step : {1, 3, 1000}) {
            EXPECT_EQ(readToEnd(EOLTranslationStream::create(vxMake<StringStream>(text, step), eol, 0), 5), expected);

            const auto target = vxMake<StringStream>();
            EXPECT_EQ(writeInSteps(EOLTranslationStream::create(target, eol, 0), text, step), expected.size());
            EXPECT_EQ(target->data, expected);
            EXPECT_EQ(std::ranges::count(target->writeSizes, 0U), 0);
        }
    }
}

TEST(EOLTranslationStream, LeavesBinaryDataAlone)
{
    const std::pair<std::string, bool> cases[] = {
        {"a\r\n\x1A\f", true}, {"a\r\n\0"s, false}, {"a\r\n\xC3\xA9", false}, {"a\r\n45678\0"s, true}};
    for (const auto& [data, isText] : cases) {
        const std::string expected = isText ? "a" + data.substr(2) : data;
        EXPECT_EQ(readToEnd(EOLTranslationStream::create(vxMake<StringStream>(data, 1), VX_EOL_LF, 8)), expected);

        const HashStreamPtr hashes = HashStream::create(nullptr, nullptr, VX_HASH_ALG_NONE);
        hashes->reset();
        EXPECT_EQ(writeInSteps(EOLTranslationStream::create(hashes, VX_EOL_LF, 8), data), expected.size());
        EXPECT_EQ(hashes->getContentType(), isText ? VX_CONTENT_TEXT : VX_CONTENT_BINARY);
    }
}

TEST(EOLTranslationStream, RewindsToWhereItBegan)
{
    const auto source = vxMake<StringStream>("skip\nab\r");
    source->position = 4;
    const VXStreamPtr stream = EOLTranslationStream::create(source, VX_EOL_CR, 0);
    EXPECT_EQ(readOnce(stream, 2), "\ra");
    EXPECT_FALSE(stream->getStat() & VX_STREAM_EOF);
    EXPECT_RAISES(VX_E_STREAM_CANNOT_SEEK, stream->seek(1, VX_SEEK_DIR_CURRENT));
    stream->seek(0, VX_SEEK_DIR_BEGIN);
    EXPECT_EQ(readToEnd(stream), "\rab\r");
}

TEST(LineStream, SplitsTrimsAndSkips)
{
    constexpr VXUINT32 kArmour = VX_LINE_TRIM | VX_LINE_BLANK_BEFORE_BASE64;
    for (const VXUINT32 step : {1, 4096}) {
        EXPECT_EQ(linesOf("one\r\ntwo \n\r\rthree", 0, step), (Lines{"one", "two ", "", "", "three"}));
        EXPECT_EQ(linesOf("a \t\n\n \r\nb\n", VX_LINE_TRIM | VX_LINE_SKIP_EMPTY, step), (Lines{"a", "b"}));
        EXPECT_EQ(linesOf("0123456789\nabcd\ne", 0, step, 4), (Lines{"0123", "4567", "89", "abcd", "", "e"}));
        EXPECT_EQ(linesOf("Key: x\n\nQUJD\nQQ==", kArmour, step), (Lines{"Key: x", "", "QUJD", "QQ=="}));
        EXPECT_EQ(linesOf("Key: x\nQQ==\n", kArmour, step), (Lines{"Key: x", "", "QQ=="}));
    }
}

TEST(LineStream, RewindForgetsTheEndAndTheHeldLine)
{
    const VXStreamPtr stream = vxCreateLineStream(vxMake<StringStream>("\na\r\nb"), VX_LINE_SKIP_EMPTY);
    EXPECT_EQ(readOnce(stream, 9), "a");
    EXPECT_EQ(stream->tell(), 4U);
    readToEnd(stream);
    stream->seek(0, VX_SEEK_DIR_BEGIN);
    EXPECT_FALSE(stream->getStat() & VX_STREAM_EOF);
    EXPECT_EQ(readOnce(stream, 9), "a");

    const VXStreamPtr armour = vxCreateLineStream(vxMake<StringStream>("k: v\nQUJD"), VX_LINE_BLANK_BEFORE_BASE64);
    readToEnd(armour);
    armour->seek(0, VX_SEEK_DIR_BEGIN);
    EXPECT_EQ(readOnce(armour, 9), "k: v");
}

TEST(HashStream, HashesBothDirectionsOncePerAlgorithm)
{
    const auto stream = vxCreateHashStream(nullptr, vxMake<StringStream>("1234", 3), VX_HASH_ALG_CRC32);
    stream->createHash(VX_HASH_ALG_CRC16_LHA);
    stream->createHash(VX_HASH_ALG_CRC24);
    stream->copyTo(nullptr);
    stream->addHash(vxCreateHash(nullptr, VX_HASH_ALG_CRC32));
    stream->createHash(VX_HASH_ALG_CRC16_LHA);
    writeInSteps(stream, "56789");
    stream->close();

    EXPECT_EQ(stream->getCheckSum(VX_HASH_ALG_CRC32), 0xCBF43926U);
    EXPECT_EQ(stream->getCheckSum(VX_HASH_ALG_CRC16_LHA), 0xBB3DU);
    EXPECT_EQ(stream->getCheckSum(VX_HASH_ALG_CRC24), 0U);
    EXPECT_RAISES(VX_E_STREAM_CLOSED, readOnce(stream, 1));
}

TEST(HashStream, FirstEightKibibytesDecideTheContentType)
{
    for (const std::size_t textBytes : {8191, 8192}) {
        const HashStreamPtr stream = HashStream::create(nullptr, nullptr, VX_HASH_ALG_NONE);
        EXPECT_EQ(stream->getContentType(), VX_CONTENT_BINARY);
        stream->setContentType(VX_CONTENT_UNKNOWN);
        writeInSteps(stream, std::string(textBytes, 'a') + '\0', 1000);
        EXPECT_EQ(stream->getContentType(), textBytes == 8192 ? VX_CONTENT_TEXT : VX_CONTENT_BINARY);
    }
}

TEST(TextScan, EveryByteAnywhereInABlockDecides)
{
    // Printable or white space in the locale, or the end-of-file mark; each byte at the start, the end or in the
    // middle of a block, and in the short tail after the last whole one.
    for (int byte = 0; byte <= UCHAR_MAX; ++byte) {
        const bool expected = std::isgraph(byte) || std::isspace(byte) || byte == 0x1A;
        for (const std::size_t size : {1, 63, 64, 65, 200}) {
            for (const std::size_t at : {std::size_t{0}, size / 2, size - 1}) {
                std::string text(size, 'x');
                text[at] = static_cast<char>(byte);
                EXPECT_EQ(isAllText(vxBytes(text.data(), text.size())), expected) << byte << " at " << at;
            }
        }
    }
    EXPECT_TRUE(isAllText({}));
}
