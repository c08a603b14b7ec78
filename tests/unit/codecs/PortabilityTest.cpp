// Every codec must give the same bytes on every machine. Other tests show with peers that these bytes are right; this
// one needs no library, so that it can also run on a processor of the other byte order.

#include "codecs/Deflate.h"
#include "codecs/Implode.h"
#include "codecs/Inflate.h"
#include "codecs/Uncompress.h"
#include "codecs/Unshrink.h"
#include "codecs/ppmd/Ppmd.h"
#include "core/Crc32.h"
#include "support/TempFolder.h"
#include "support/Testing.h"

namespace {

/// One run of a block engine.
struct Job {
    // Keeps a view and no copy, so the string passed in must outlive the job.
    explicit Job(std::string_view input) : input(input) {}

    // Takes the bytes it has delivered off the front of the view and returns 0 once nothing is
    // left, which tells the engine that the input has ended.
    static std::uint32_t read(std::uint8_t* buffer, std::uint32_t size, void* context)
    {
        std::string_view& input = static_cast<Job*>(context)->input;
        const std::size_t count = input.copy(reinterpret_cast<char*>(buffer), size);
        input.remove_prefix(count);
        return static_cast<std::uint32_t>(count);
    }

    static void write(const std::uint8_t* data, std::uint32_t length, void* context)
    {
        static_cast<Job*>(context)->output += stringOf({data, length});
    }

    std::string_view input;
    std::string output;
    // 4 MiB for the engine's state, in 64-bit units so that it is aligned for the integers kept
    // there.
    std::vector<std::uint64_t> work = std::vector<std::uint64_t>(1 << 19);
};

std::uint32_t crcOf(std::string_view data)
{
    // vxcrc32 returns the running value, and the inversion here makes it the usual CRC-32.
    return ~vxcrc32(bytesOf(data).data(), static_cast<std::uint32_t>(data.size()), VX_CRC32_INITIAL);
}

const std::string& sample()
{
    // Made once and shared. Checksums in the tests below depend on these 263,000 bytes, so a
    // change to a part or its size changes them too.
    static const std::string data =
        randomText(150'000) + randomBytes(40'000) + std::string(3000, 0) + randomText(70'000);
    return data;
}

std::string codePpmd(decltype(codecs::ppmd::EncodeFile) direction, std::string_view input)
{
    Job job(input);
    codecs::InputChannel from(Job::read, &job);
    codecs::OutputChannel to(Job::write, &job);
    // Both directions must get the same settings, or the decoder's model would depart from the
    // encoder's.
    EXPECT_TRUE(direction({8, 256 * 1024, codecs::ppmd::Restoration::CutOff}, from, to));
    // Has to come before the output is read, since the channel may still hold the last bytes.
    to.flush();
    return job.output;
}

} // namespace

TEST(Portability, Crc32)
{
    // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(crcOf("123456789"), 0xCBF43926);
    // Leaving out the first character makes the data start off the alignment of the string's
    // buffer.
    EXPECT_EQ(crcOf(std::string_view(sample()).substr(1)), 0x531D337C);
}

TEST(Portability, Deflate)
{
    const struct {
        unsigned level;
        bool plain;
        std::uint32_t crc;
    } cases[] = {{1, true, 0x61D68651}, {5, true, 0x05F91689}, {9, false, 0x88C21B1C}};
    // The checksum pins the compressed bytes themselves. Expanding them as well shows that they
    // still stand for the sample, and `back` brings a work area of its own.
    for (const auto& c : cases) {
        Job there(sample());
        vxdeflate(Job::read, Job::write, there.work.data(), &there, c.level, c.plain);
        EXPECT_EQ(crcOf(there.output), c.crc);
        Job back(there.output);
        EXPECT_EQ(vxinflate(Job::read, Job::write, back.work.data(), &back, c.plain), CMP_NO_ERROR);
        EXPECT_TRUE(back.output == sample());
    }
}

TEST(Portability, BxlImplode)
{
    // The input stays empty because the data are handed over by vximplode_write. Only after the
    // flush is the output complete.
    Job there({});
    vximplode_reset(Job::write, there.work.data(), &there, 1, 4096);
    vximplode_write(there.work.data(), bytesOf(sample()).data(), static_cast<std::uint32_t>(sample().size()));
    vximplode_flush(there.work.data());
    EXPECT_EQ(crcOf(there.output), 0x28B35792);
    Job back(there.output);
    EXPECT_EQ(vxexplode(Job::read, Job::write, back.work.data(), &back), CMP_NO_ERROR);
    EXPECT_TRUE(back.output == sample());
}

TEST(Portability, Ppmd)
{
    const std::string encoded = codePpmd(codecs::ppmd::EncodeFile, sample());
    EXPECT_EQ(crcOf(encoded), 0x956694D3);
    EXPECT_TRUE(codePpmd(codecs::ppmd::DecodeFile, encoded) == sample());
}

TEST(Portability, OldMethods)
{
    const TempFolder folder;
    folder.write("data", sample());
    const std::string compressed = folder.run("compress -f <data");
    Job lzw(compressed);
    EXPECT_EQ(zextract(Job::read, Job::write, lzw.work.data(), &lzw), CMP_NO_ERROR);
    EXPECT_TRUE(lzw.output == sample());

    // Under two plain codes of six bits, any bytes are Implode data.
    const std::string imploded = fromHex("03f5f5f5f5 03f5f5f5f5") + randomBytes(2000);
    Job explode(imploded);
    EXPECT_EQ(vxexpl(Job::read, Job::write, explode.work.data(), &explode, 0), CMP_NO_ERROR);
    // There is no original to compare with, as the input is random, so the checksum stands for the
    // expected output.
    EXPECT_EQ(crcOf(explode.output), 0xD76F00CE);

    // Holds the 9-bit codes 97, 98, 257 and 259, lowest bit first. 257 is "ab", and 259 is used
    // before it is complete: it is the previous "ab" with its own first letter added, "aba".
    // Together they give "abababa".
    const std::string shrunk = fromHex("61c4041c08");
    Job unshrink(shrunk);
    EXPECT_EQ(vxunshrink(Job::read, Job::write, unshrink.work.data(), &unshrink), CMP_NO_ERROR);
    EXPECT_EQ(unshrink.output, "abababa");
}
