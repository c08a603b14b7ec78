/*
 * Runs data through the compressors and extractors in both directions, checking the results
 * against each other, against 7z and wavpack run as commands, and against fixed bytes. The usual
 * path is mixedData to compressWith to expandEntry, with zipAround or expandFirstEntry in between
 * where 7z takes one side. Other tests feed damaged input, a source that fails midway or a target
 * that fills up, and expect a particular status. In the table-driven tests, `&c - cases` puts the
 * row's index in the failure message.
 */
#include "MethodTesting.h"

#include "codecs/ppmd/Ppmd.h"

#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXSession.h>

namespace {

// Bit 1 of a ZIP entry's flags, which for LZMA says that the data closes with an end marker. The
// rows below set it where the LZMA options are 0 and leave it clear where they are 1.
constexpr VXUINT16 kLzmaEndMarkerFlag = 0x2;

/// A wave file, with a chunk after the samples.
std::string waveFile(const std::string& samples, unsigned channels, unsigned width)
{
    // The samples should fill whole frames and have an even length, since no pad byte is written
    // before the next chunk. Two channels of 3 bytes make frames of 6.
    const unsigned frameSize = channels * width;
    VXBuffer wave;
    ByteWriter out(wave);
    // The RIFF size counts everything after itself: 4 for "WAVE", 24 for the format chunk, 8 for
    // the data chunk's head and 12 for the note make 48, plus the samples.
    out.bytes(bytesOf("RIFF")).u32le(48 + samples.size()).bytes(bytesOf("WAVEfmt ")).u32le(16).u16le(1);
    out.u16le(channels).u32le(8000).u32le(8000 * frameSize).u16le(frameSize).u16le(8 * width);
    out.bytes(bytesOf("data")).u32le(samples.size()).bytes(bytesOf(samples));
    out.bytes(bytesOf("note")).u32le(4).bytes(bytesOf("tail"));
    return stringOf(wave);
}

std::string packedWave(const TempFolder& folder, const std::string& wave)
{
    // A folder may serve several calls: the wave is written anew each time, and -y lets wavpack
    // replace the a.wv of the call before.
    folder.write("a.wav", wave);
    return folder.run("wavpack -q -y a.wav && cat a.wv");
}

} // namespace

TEST(ModernMethods, AreReadBySevenZipAndByUs)
{
    // A PPMd level is the model order, which the ZIP header stores less one in four bits. The
    // level of 20 is beyond the 16 that fit, so that row passes only if the compressor limits it.
    const struct {
        VX_COMPRESS_METHOD method;
        VXUINT16 level, options, flags;
        std::size_t size;
    } cases[] = {
        {VX_COMPRESS_METHOD_PPMD, 2, 0, 0, 200'000},
        {VX_COMPRESS_METHOD_PPMD, 6, 1, 0, 1'500'000}, // The model fills up several times.
        {VX_COMPRESS_METHOD_PPMD, 20, 2, 0, 1'000'000},
        {VX_COMPRESS_METHOD_LZMA, 1, 0, kLzmaEndMarkerFlag, 200'000},
        {VX_COMPRESS_METHOD_LZMA, 0, 1, 0, 5000},
        {VX_COMPRESS_METHOD_LZMA, 1, 0, kLzmaEndMarkerFlag, 0},
        {VX_COMPRESS_METHOD_BZIP2, 1, 0, 0, 250'000},
        {VX_COMPRESS_METHOD_BZIP2, 0, 0, 0, 0},
    };
    const TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << c.method << " level " << c.level);
        const std::string data = mixedData(c.size);
        const VXCompressedEntry entry{c.method, c.flags, c.size};
        const std::string compressed = compressWith(c.method, c.level, c.options, data);
        folder.write("a.zip", zipAround(entry, compressed, data));
        // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of data.
        EXPECT_TRUE(folder.run("7z x -so a.zip") == data);
        EXPECT_TRUE(expandEntry(entry, compressed) == data);
    }
}

TEST(ModernMethods, AreReadFromSevenZip)
{
    const TempFolder folder;
    const std::string data = mixedData(1'500'000);
    folder.write("data", data);
    // From level 7 on, 7z has a full PPMd model cut back instead of restarted.
    for (const std::string method : {"PPMd -mmem=1m -mo=5", "PPMd -mx=9 -mmem=1m", "PPMd -mx=9 -mmem=2m -mo=16",
                                     "PPMd -mx=9", "LZMA -mx=1", "LZMA:eos=off -mx=1", "BZip2 -mx=1"}) {
        // The old archive goes first because `7z a` would otherwise update it. The -bso0 and -bsp0
        // switches silence 7z, so that the output holds nothing but the archive.
        EXPECT_TRUE(expandFirstEntry(
                        folder.run("rm -f a.zip; 7z a -bso0 -bsp0 a.zip data -mm=" + method + " && cat a.zip")) == data)
            << method;
    }
}

TEST(ModernMethods, ReportDamage)
{
    const std::string data = mixedData(20'000);
    const std::string lzma = compressWith(VX_COMPRESS_METHOD_LZMA, 1, 0, data);
    const std::string bzip2 = compressWith(VX_COMPRESS_METHOD_BZIP2, 1, 0, data);
    // Overwrites one byte and keeps the length, so the damage lies in the value alone.
    const auto changed = [](std::string bytes, std::size_t index, char byte) {
        return bytes.replace(index, 1, 1, byte);
    };
    // LZMA data in a ZIP opens with a version, a two-byte properties length at index 2 and the
    // properties at index 4, so 8 bytes end inside this 9-byte head. In bzip2, index 10 is the
    // first byte of the block's checksum. What follows a bzip2 stream is trailing data unless it
    // opens like another stream, as "BZh9" does; then it is bad data. The PPMd rows end in the
    // same five bytes as a valid empty stream, so only their two parameter bytes are wrong.
    const struct {
        VX_COMPRESS_METHOD method;
        std::string compressed;
        VXUINT32 status;
    } cases[] = {
        {VX_COMPRESS_METHOD_LZMA, lzma.substr(0, 8), VX_E_COMPRESS_PREMATURE_END},
        {VX_COMPRESS_METHOD_LZMA, changed(lzma, 2, 6), VX_E_COMPRESS_PREMATURE_END},
        {VX_COMPRESS_METHOD_LZMA, changed(lzma, 4, '\xFF'), VX_E_COMPRESS_BAD_DATA},
        {VX_COMPRESS_METHOD_LZMA, lzma.substr(0, 500), VX_E_COMPRESS_BAD_DATA},
        {VX_COMPRESS_METHOD_BZIP2, bzip2.substr(0, 500), VX_E_COMPRESS_PREMATURE_END},
        {VX_COMPRESS_METHOD_BZIP2, changed(bzip2, 10, ~bzip2[10]), VX_E_COMPRESS_BAD_DATA},
        {VX_COMPRESS_METHOD_BZIP2, bzip2 + "junk", VX_E_COMPRESS_TRAILING_DATA},
        {VX_COMPRESS_METHOD_BZIP2, bzip2 + "\n", VX_E_COMPRESS_TRAILING_DATA},
        {VX_COMPRESS_METHOD_BZIP2, bzip2 + std::string(3, '\0') + "junk", VX_E_COMPRESS_TRAILING_DATA},
        {VX_COMPRESS_METHOD_BZIP2, bzip2 + "BZh9junk", VX_E_COMPRESS_BAD_DATA},
        {VX_COMPRESS_METHOD_PPMD, fromHex("f000 ff00ff0000"), VX_E_COMPRESS_BAD_DATA},
        {VX_COMPRESS_METHOD_PPMD, fromHex("f530 ff00ff0000"), VX_E_COMPRESS_BAD_DATA},
        {VX_COMPRESS_METHOD_WAVPACK, data, VX_E_COMPRESS_BAD_DATA},
    };
    for (const auto& c : cases)
        EXPECT_RAISES(c.status, expandEntry({c.method, 0, data.size()}, c.compressed)) << &c - cases;
}

// A target that takes fewer bytes than it is given must fail the item, whether the output leaves on the way or at
// the end.
TEST(Compressors, ReportATargetThatTakesTooLittle)
{
    const struct {
        VX_COMPRESS_METHOD method;
        VXUINT16 level, options;
    } cases[] = {
        {VX_COMPRESS_METHOD_PPMD, 6, 1},
        {VX_COMPRESS_METHOD_LZMA, 1, 0},
        {VX_COMPRESS_METHOD_BZIP2, 1, 0},
        {VX_COMPRESS_METHOD_BXL_IMPLODE, 4096, 0},
        {VX_COMPRESS_METHOD_BXL_IMPLODE, 4096, VX_COMPRESS_OPTION_STREAMING},
        {VX_COMPRESS_METHOD_DEFLATE64, 5, 0},
    };
    for (const std::size_t size : {100, 300'000}) {
        const std::string data = mixedData(size);
        for (const auto& c : cases) {
            const auto target = vxMake<StringStream>();
            // Three bytes are too few even for the smallest input here, so every row must run into
            // the limit.
            target->capacity = 3;
            EXPECT_RAISES(VX_E_STREAM_FULL, compressInto(target, c.method, c.level, c.options, data))
                << size << " bytes, case " << &c - cases;
        }
    }
}

TEST(Compressors, AFlushBeforeAnyDataAddsNothing)
{
    const struct {
        VX_COMPRESS_METHOD method;
        VXUINT16 level, options;
    } cases[] = {
        {VX_COMPRESS_METHOD_BZIP2, 1, 0},
        {VX_COMPRESS_METHOD_BXL_IMPLODE, 4096, 0},
        {VX_COMPRESS_METHOD_BXL_IMPLODE, 2048, VX_COMPRESS_OPTION_STREAMING},
        {VX_COMPRESS_METHOD_DEFLATE, 5, VX_COMPRESS_OPTION_STREAMING},
    };
    for (const auto& c : cases) {
        const auto target = vxMake<StringStream>();
        const auto compressor = vxCreateCompressStreamEx(vxCreateSession(), target, true, c.method, c.level, c.options);
        // Nothing has been written yet, so a flush that started a block or left a marker would
        // make the result longer than that of empty input. The second call catches one that only
        // the first would suppress.
        compressor->flush();
        compressor->flush();
        compressor->close();
        EXPECT_EQ(toHex(target->data), toHex(compressWith(c.method, c.level, c.options, ""))) << &c - cases;
    }
}

// The methods know their end, but a failed read must still not pass for it: neither the libraries' call-backs nor ours
// may swallow it.
TEST(Extractors, RaiseAReadThatFailsInMidData)
{
    const std::string data = mixedData(300'000);
    const TempFolder folder;
    const struct {
        VX_COMPRESS_METHOD method;
        std::string compressed;
        VXUINT16 options = 0;
    } cases[] = {
        {VX_COMPRESS_METHOD_PPMD, compressWith(VX_COMPRESS_METHOD_PPMD, 6, 1, data)},
        {VX_COMPRESS_METHOD_LZMA, compressWith(VX_COMPRESS_METHOD_LZMA, 1, 0, data)},
        {VX_COMPRESS_METHOD_BZIP2, compressWith(VX_COMPRESS_METHOD_BZIP2, 1, 0, data)},
        {VX_COMPRESS_METHOD_WAVPACK, packedWave(folder, waveFile(data, 2, 2))},
        {VX_COMPRESS_METHOD_BXL_IMPLODE, compressWith(VX_COMPRESS_METHOD_BXL_IMPLODE, 4096, 0, data)},
        {VX_COMPRESS_METHOD_BXL_IMPLODE, compressWith(VX_COMPRESS_METHOD_BXL_IMPLODE, 4096, 0, data),
         VX_COMPRESS_OPTION_STREAMING},
    };
    for (const auto& c : cases) {
        const VXCompressedEntry entry{c.method, 0, data.size()};
        // With more than 20'000 bytes the failure at the half lies beyond the first 10'000, well
        // past any header.
        ASSERT_GT(c.compressed.size(), 20'000U);
        // FaultyPipe looks at the position only before a read, so one large read starting below
        // the limit would get everything and never fail.
        const auto source = vxMake<FaultyPipe>(vxMake<StringStream>(c.compressed, 1000), c.compressed.size() / 2);
        EXPECT_RAISES(VX_E_STREAM_ERROR, expandFrom(source, entry, c.options)) << &c - cases;
    }
}

TEST(Bzip2, GoesOnToAFollowingStreamUnlessToldToStop)
{
    const std::string first = compressWith(VX_COMPRESS_METHOD_BZIP2, 1, 0, "first");
    const std::string both = first + compressWith(VX_COMPRESS_METHOD_BZIP2, 1, 0, "second");
    const VXCompressedEntry entry{VX_COMPRESS_METHOD_BZIP2};
    // The entry names no size, so the end has to be found in the data itself.
    EXPECT_EQ(expandEntry(entry, both), "firstsecond");

    const auto source = vxMake<StringStream>(both);
    const auto extractor = vxCreateEntryExtractStream(source, entry, VX_COMPRESS_OPTION_SINGLE_STREAM);
    EXPECT_EQ(readToEnd(extractor, 2), "first");
    EXPECT_EQ(extractor->getCompressBytes(), first.size());
    // The source must stand at the first byte of the second stream, so input that was read ahead
    // may not stay consumed.
    EXPECT_EQ(source->position, first.size());
}

TEST(Ppmd, GivesTheKnownBytes)
{
    // The first two bytes, read as the little-endian 0x00F5, hold order 6 less one in the low four
    // bits and 16 MB less one in the next eight. Even empty input takes five more bytes of coder
    // output.
    EXPECT_EQ(toHex(compressWith(VX_COMPRESS_METHOD_PPMD, 6, 0, "")), "f500ff00ff0000");
    // Both arguments are out of range and get limited: 0x0FF1 holds order 2 and 256 MB, not 0 and
    // 300.
    EXPECT_EQ(toHex(compressWith(VX_COMPRESS_METHOD_PPMD, 0, 300, "A")), "f10f41bd473700");
}

TEST(Ppmd, ReadsAFrozenModel)
{
    using namespace codecs;
    const std::string data = mixedData(1'000'000);
    const auto source = vxMake<StringStream>(data);
    // These parameters must match the call to EncodeFile below: 0x2007 is order 8 less one, 1 MB
    // less one and restoration method 2. The coded data is appended behind them.
    std::string compressed = fromHex("0720");
    // The channels take plain functions and a context pointer, so the lambdas capture nothing and
    // cast the pointer back.
    InputChannel input(
        [](LPBYTE to, VXUINT32 size, void* from) { return static_cast<StringStream*>(from)->read(to, size); },
        source.get());
    OutputChannel output(
        [](LPCBYTE from, VXUINT32 size, void* to) {
            *static_cast<std::string*>(to) += stringOf({from, size});
        },
        &compressed);
    ASSERT_TRUE(ppmd::EncodeFile({8, 1 << 20, ppmd::Restoration::Freeze}, input, output));
    // Output may still sit in the channel; without this the end of the data could be lacking.
    output.flush();
    EXPECT_TRUE(expandEntry({VX_COMPRESS_METHOD_PPMD}, compressed) == data);
}

TEST(WavPack, RebuildsTheFileWithItsHeaderAndTrailer)
{
    const TempFolder folder;
    for (const auto& [channels, width] : {std::pair{1U, 1U}, {2U, 2U}, {2U, 3U}, {1U, 4U}}) {
        const std::string wave = waveFile(mixedData(80'000 * channels * width), channels, width);
        const std::string packed = packedWave(folder, wave);
        const VXCompressedEntry entry{VX_COMPRESS_METHOD_WAVPACK, 0, wave.size()};
        EXPECT_TRUE(expandEntry(entry, packed) == wave) << width;

        VXUINT64 written = 0;
        // Without a target the bytes must still be counted, and the copy must stop at 100, which
        // is 56 bytes past the 44 that precede the samples.
        vxCreateEntryExtractStream(vxMake<StringStream>(packed), entry)->copyTo(nullptr, 100, nullptr, &written);
        EXPECT_EQ(written, 100U);
    }
}
