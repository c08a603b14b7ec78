/*
 * Checks the text encodings against command line tools where one exists, and against fixed texts
 * or a round trip elsewhere. The encode and decode helpers run each conversion twice with
 * different cuts and compare the results, so the tests that use them cover chunking too. Other
 * tests build the streams directly, to see which call raises or what remains in the source. Errors
 * at the end of a text depend on the order of calls: a decoder has to be read to its end before
 * close can judge the checksum, and an encoder reports a full target when it is closed.
 */
#include "streams/DecodeStream.h"
#include "streams/LineStream.h"
#include "support/StringStream.h"
#include "support/TempFolder.h"
#include "support/Testing.h"

#include <Arcavel/VXEncoding.h>

namespace {

/// Also checks that it makes no difference how the data is cut into writes.
std::string encode(VX_ENCODE_TYPE type, const std::string& data, VX_EOL eol = VX_EOL_LF)
{
    std::vector<std::string> texts;
    for (const VXUINT32 step : {VXUINT32_MAX, 1U}) {
        const auto target = vxMake<StringStream>();
        // The bytewise run also gets a buffer of 100 and the other none, so equal texts show that
        // buffering changes nothing either.
        const VXStreamPtr encoder = vxCreateEncodeStream(target, type, eol, step == 1 ? 100 : 0);
        writeInSteps(encoder, data, step);
        encoder->close();
        texts.push_back(target->data);
    }
    EXPECT_EQ(texts.front(), texts.back());
    return texts.front();
}

/// Also checks that it makes no difference how the text arrives, or how much is asked for.
std::string decode(VX_ENCODE_TYPE type, const std::string& text, VXUINT32 bufferSize = 4096)
{
    std::vector<std::string> results;
    for (const VXUINT32 step : {65536, 1}) {
        const VXStreamPtr decoder = vxCreateDecodeStream(vxMake<StringStream>(text, step), type, bufferSize);
        results.push_back(readToEnd(decoder, step));
        decoder->close();
    }
    EXPECT_EQ(results.front(), results.back());
    return results.front();
}

std::string afterFirstLine(const std::string& text)
{
    // Without a line break, find gives npos, which wraps to 0 when 1 is added, and the whole text
    // comes back.
    return text.substr(text.find('\n') + 1);
}

// A full line holds 45 bytes in uuencode and 57 in base64, so the sizes lie around both. The
// largest needs many fills of the decoder's 4096-byte buffer.
constexpr std::size_t kSizes[] = {0, 1, 2, 3, 44, 45, 46, 57, 58, 100'000};

} // namespace

TEST(Encoding, AgreesWithUuencodeAndBase64)
{
    const TempFolder folder;
    for (const std::size_t size : kSizes) {
        SCOPED_TRACE(size);
        const std::string data = randomBytes(size);
        folder.write("data", data);

        const std::string uuencoded = folder.run("uuencode data data");
        // The encoder writes the closing line of length zero, but neither the begin line nor the
        // end line.
        EXPECT_EQ(encode(VX_ENCODE_UU_GRAVE, data) + "end\n", afterFirstLine(uuencoded));
        // The begin line is left in, so the decoder has to skip it. Zero is a grave accent in this
        // text and a space in the next, and either type must read both.
        EXPECT_EQ(decode(VX_ENCODE_UU, uuencoded), data);

        const std::string withSpaces = encode(VX_ENCODE_UU, data);
        folder.write("spaces", "begin 644 data\n" + withSpaces + "end\n");
        EXPECT_EQ(folder.run("uudecode -o /dev/stdout spaces"), data);
        EXPECT_EQ(decode(VX_ENCODE_UU_GRAVE, withSpaces), data);

        EXPECT_EQ(decode(VX_ENCODE_UU_BASE64, afterFirstLine(folder.run("uuencode -m data data"))), data);

        const std::string base64 = folder.run("base64 data");
        EXPECT_EQ(encode(VX_ENCODE_BASE64, data), base64);
        EXPECT_EQ(decode(VX_ENCODE_BASE64, base64), data);
    }
}

TEST(Encoding, ArmourAgreesWithGpg)
{
    const TempFolder folder;
    for (const std::size_t size : {1, 56, 57, 100'000}) {
        SCOPED_TRACE(size);
        const std::string data = randomBytes(size);
        folder.write("ours", "-----BEGIN PGP ARMORED FILE-----\n\n" + encode(VX_ENCODE_ARMOR, data) +
                                 "-----END PGP ARMORED FILE-----\n");
        EXPECT_EQ(folder.run("gpg --homedir . --batch -q --dearmor < ours"), data);

        folder.write("data", data);
        const std::string theirs = folder.run("gpg --homedir . --batch -q --enarmor < data");
        // The text starts at the blank line that ends the armour headers, since the decoder is
        // given no headers to skip.
        EXPECT_EQ(decode(VX_ENCODE_ARMOR, theirs.substr(theirs.find("\n\n"))), data);
    }
}

TEST(Encoding, ArmourChecksumIsVerifiedByCloseAfterTheEnd)
{
    // The CRC-24 of 123456789 is 0x21CF02, which is Ic8C in base64.
    ASSERT_EQ(encode(VX_ENCODE_ARMOR, "123456789", VX_EOL_CRLF), "MTIzNDU2Nzg5\r\n=Ic8C\r\n");
    // The first text has a changed last data byte, the second a checksum cut short, and the third
    // no line that starts with an equals sign.
    for (const char* damaged : {"MTIzNDU2Nzg4\n=Ic8C\n", "MTIzNDU2Nzg5\n=Ic8", "MTIzNDU2Nzg5\n-----END Ic8C"})
        EXPECT_RAISES(VX_E_ARCHIVE_CHECKSUM, decode(VX_ENCODE_ARMOR, damaged)) << damaged;

    const VXStreamPtr unfinished = vxCreateDecodeStream(vxMake<StringStream>("MTIz\n=AAAA"), VX_ENCODE_ARMOR, 4096);
    // Two of the three bytes are read, so the end is not reached and close must not complain about
    // the wrong checksum.
    readOnce(unfinished, 2);
    EXPECT_RAISES(VX_S_OK, unfinished->close());
}

TEST(Encoding, RewindStartsANewText)
{
    const auto target = vxMake<StringStream>();
    const VXStreamPtr encoder = vxCreateEncodeStream(target, VX_ENCODE_ARMOR, VX_EOL_LF, 0);
    writeInSteps(encoder, "junk");
    EXPECT_EQ(encoder->tell(), 4U);
    // Going back to 0 drops the pending bytes and restarts the checksum, or junk would show in the
    // text or in =Ic8C.
    encoder->seek(0, VX_SEEK_DIR_BEGIN);
    writeInSteps(encoder, "123456789");
    encoder->close();
    EXPECT_EQ(target->data, "MTIzNDU2Nzg5\n=Ic8C\n");
    EXPECT_FALSE(target->closed);
}

TEST(Encoding, FormsWithoutAPeer)
{
    // The 1 is the count 3, as the alphabet starts with +, - and 0. The closing + is a line of
    // length zero. Lines are broken even with VX_EOL_NONE.
    EXPECT_EQ(encode(VX_ENCODE_XX, "Cat", VX_EOL_NONE), "1Eq3o\n+\n");
    // The B is a count of 1 put before the base64 group. The uuencode -m text above has no such
    // counts, and the decoder takes both forms.
    EXPECT_EQ(encode(VX_ENCODE_UU_BASE64, "A"), "BQQ==\n");
    // Line breaks are skipped and the colon ends the data, so the second Cat is not decoded.
    EXPECT_EQ(decode(VX_ENCODE_BINHEX, "3f\r\n&d:3f&d"), "Cat");
    EXPECT_RAISES(VX_E_INVALID_PARAMETER, encode(VX_ENCODE_BINHEX, "Cat"));
    for (const std::size_t size : kSizes) {
        const std::string data = randomBytes(size);
        EXPECT_EQ(decode(VX_ENCODE_XX, encode(VX_ENCODE_XX, data)), data);
        EXPECT_EQ(decode(VX_ENCODE_UU_BASE64, encode(VX_ENCODE_UU_BASE64, data)), data);
    }
}

TEST(Encoding, XxDataLineMayBeginWithEnd)
{
    // In this alphabet e is the count 42, which takes 14 groups or 56 characters, just what
    // follows. Only the bare end line stops the decoder, so the repeated line adds nothing to the
    // 42 bytes.
    const std::string line = "end" + std::string(54, '+') + "\n";
    EXPECT_EQ(decode(VX_ENCODE_XX, line + "end\n" + line).size(), 42U);
}

TEST(Encoding, UuDataEndAtALineCutShortOrOfOtherTextWithTheirWholeGroups)
{
    struct Case {
        VX_ENCODE_TYPE type;
        std::string text;
        std::string data;
    };
    // A group counts only if all its characters are there and belong to the alphabet. In $0V%T0
    // the count is 4: the first group gives Cat, and the lone 0 is dropped. A line such as the
    // greeting to Anna begins with a valid count, but has spaces where the first group should be.
    const Case cases[] = {
        {VX_ENCODE_UU_GRAVE, "#0V%\n", ""},
        {VX_ENCODE_UU_GRAVE, "$0V%T0\n", "Cat"},
        {VX_ENCODE_UU_GRAVE, "#0V~T\n`\nend\n", ""},
        {VX_ENCODE_UU_GRAVE, "#0V%T\nthanks for reading\n`\nend\n", "Cat"},
        {VX_ENCODE_XX, "1Eq3o\nBest regards, Anna\n+\nend\n", "Cat"},
        {VX_ENCODE_XX, "1Eq3o\n2Eq3oE\n", "CatCat"},
        {VX_ENCODE_UU_BASE64, "QU*D\n====\n", ""},
        {VX_ENCODE_UU_BASE64, "QUJDQU\n", "ABC"},
        {VX_ENCODE_UU_BASE64, "QUJDQUJD\nQUJDQUJ\n", "ABCABCABC"},
        {VX_ENCODE_UU_BASE64, "QUJDQUJD\n-- \n====\n", "ABCABC"},
        {VX_ENCODE_UU_BASE64, "BQQ==\nCQU\n", "A"},
    };
    for (const auto& [type, text, data] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decode(type, text), data);
        // The last argument says that an end mark is due. With it the cut raises, while the
        // decoder made by the helper just ends.
        const VXStreamPtr decoder = DecodeStream::create(vxMake<StringStream>(text), type, 4096, true);
        // The whole groups come out before the read that tells of the cut.
        if (!data.empty()) {
            EXPECT_EQ(readOnce(decoder, 4096), data);
        }
        EXPECT_RAISES(VX_E_COMPRESS_PREMATURE_END, readOnce(decoder, 4096));
    }
}

TEST(Encoding, UuDataLinesMayLackPaddingOrHaveACheckAfterThem)
{
    // Padding may be missing, a checksum character may follow, and other text ends the data quietly.
    const VXStreamPtr lines =
        vxCreateLineStream(vxMake<StringStream>("!00\n#0V%Tx\nsignature\nnext"), VX_LINE_SKIP_EMPTY);
    // The count 1 in !00 needs only two characters, so A is complete without padding. The decoder
    // uses up the line that stops it, but reads no further, which leaves next to the caller.
    EXPECT_EQ(readToEnd(vxCreateDecodeStream(lines, VX_ENCODE_UU_GRAVE, 4096)), "ACat");
    EXPECT_EQ(readOnce(lines, 9), "next");
}

TEST(Encoding, UuTextCutAtALineEndIsToldOnlyWhereTheEndMarkIsDue)
{
    struct Case {
        VX_ENCODE_TYPE type;
        std::string ending;
    };
    const std::string data = randomBytes(200);
    for (const auto& [type, ending] :
         {Case{VX_ENCODE_UU_GRAVE, "end\n"}, Case{VX_ENCODE_XX, "end\n"}, Case{VX_ENCODE_UU_BASE64, "====\n"}}) {
        SCOPED_TRACE(type);
        const std::string whole = encode(type, data) + ending;
        // The cut falls right after a line break past the middle, so each remaining line is whole
        // and only the missing end mark can give it away.
        const std::string cut = whole.substr(0, whole.find('\n', whole.size() / 2) + 1);
        const auto open = [](const std::string& text, VX_ENCODE_TYPE encoding, bool endMarkDue) {
            return DecodeStream::create(vxMake<StringStream>(text), encoding, 4096, endMarkDue);
        };
        EXPECT_EQ(readToEnd(open(whole, type, true)), data);
        EXPECT_LT(readToEnd(open(cut, type, false)).size(), data.size());

        // What came before the cut is all handed out before the read that raises.
        const VXStreamPtr decoder = open(cut, type, true);
        const std::string first = readOnce(decoder, 4096);
        EXPECT_TRUE(data.starts_with(first) && !first.empty());
        EXPECT_RAISES(VX_E_COMPRESS_PREMATURE_END, readOnce(decoder, 4096));
    }
}

TEST(Encoding, WritesQuotedPrintable)
{
    const auto letters = [](std::size_t count) { return std::string(count, 'x'); };
    // Quoted-printable output breaks lines with CRLF although the helper asks for LF, and a lone
    // CR or LF counts as a line break too. A soft break comes after at most 75 characters, leaving
    // room for its equals sign, and does not split an escape. A blank before a line break is
    // escaped, while one at the end of the data is covered by a soft break. The 8-bit form changes
    // only line ends and adds a missing last one.
    const std::tuple<VX_ENCODE_TYPE, std::string, std::string> cases[] = {
        {VX_ENCODE_QUOTED_PRINTABLE, "a=b \r\n\nc\t\rd ", "a=3Db=20\r\n\r\nc=09\r\nd =\r\n"},
        {VX_ENCODE_QUOTED_PRINTABLE, letters(100), letters(75) + "=\r\n" + letters(25) + "\r\n"},
        {VX_ENCODE_QUOTED_PRINTABLE, letters(72) + "\xE9", letters(72) + "=\r\n=E9\r\n"},
        {VX_ENCODE_QUOTED_PRINTABLE, letters(74) + " \n", letters(74) + "=\r\n=20\r\n"},
        // No line may pass for a MIME boundary, not even one that a soft break begins.
        {VX_ENCODE_QUOTED_PRINTABLE, "--b--\n-a\n a--", "=2D-b--\r\n-a\r\n a--\r\n"},
        {VX_ENCODE_QUOTED_PRINTABLE, letters(75) + "--b", letters(75) + "=\r\n=2D-b\r\n"},
        {VX_ENCODE_Q_WORD, "a ?_", "a=20=3F=5F\r\n"},
        {VX_ENCODE_8BIT, "\xE9= \r\nb ", "\xE9= \nb \n"},
    };
    for (const auto& [type, data, text] : cases)
        EXPECT_EQ(encode(type, data), text);
}

TEST(Encoding, ReadsQuotedPrintable)
{
    // Buffers of 2 and 3 bytes split escapes and soft breaks between two fills. The invalid =4 has
    // to pass through unchanged.
    for (const VXUINT32 bufferSize : {2, 3, 4096})
        EXPECT_EQ(decode(VX_ENCODE_QUOTED_PRINTABLE, "a=3d_=\r\nb=E9\n\nc=4\nlast", bufferSize),
                  "a=_b\xE9\n\nc=4\nlast");
    EXPECT_EQ(decode(VX_ENCODE_Q_WORD, "a_b"), "a b");
}

TEST(Encoding, FullTargetIsReportedByCloseButNotByTheDestructor)
{
    for (const VXUINT32 bufferSize : {0, 100}) {
        const auto target = vxMake<StringStream>();
        target->capacity = 2;
        // The temporary encoder is destroyed without close, and an exception from there would end
        // the program.
        writeInSteps(vxCreateEncodeStream(target, VX_ENCODE_BASE64, VX_EOL_LF, bufferSize), "abc");

        const VXStreamPtr encoder = vxCreateEncodeStream(target, VX_ENCODE_BASE64, VX_EOL_LF, bufferSize);
        writeInSteps(encoder, "abc");
        EXPECT_RAISES(VX_E_STREAM_FULL, encoder->close());
    }
}

TEST(Encoding, Base64OfABuffer)
{
    VXBuffer buffer(bytesOf("ABC"));
    // Source and destination are the same buffer here, so the input must not be lost while the
    // result is written.
    EXPECT_EQ(vxBase64Encode(buffer, buffer.data(), buffer.size()), 8U);
    EXPECT_STREQ(buffer.chars(), "QUJD");
    // Blanks and line breaks are skipped, and the padding ends the data: ABC and A make 4 bytes,
    // and the last QUJD is ignored.
    EXPECT_EQ(vxBase64Decode(buffer, "QU JD\nQQ==QUJD", VX_NPOS), 4U);
    // Input without a single group returns 0 and leaves the buffer as it was, still ABCA.
    EXPECT_EQ(vxBase64Decode(buffer, "*", 1), 0U);
    EXPECT_EQ(stringOf(buffer), "ABCA");

    const std::string data = randomBytes(10'000);
    EXPECT_EQ(vxBase64Encode(buffer, bytesOf(data).data(), 10'000), 13'337U);
    vxBase64Decode(buffer, buffer.chars(), VX_NPOS);
    EXPECT_EQ(stringOf(buffer), data);
    // The result would need 0x100000000 characters, which does not fit in 32 bits. The size alone
    // must cause the refusal, because the buffer is far shorter than the length claimed.
    EXPECT_RAISES(VX_E_OUT_OF_MEMORY, vxBase64Encode(buffer, buffer.data(), 0xC0000000));
}
