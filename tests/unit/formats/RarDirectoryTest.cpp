#include "formats/rar/RarDirectory.h"
#include "streams/MemoryStream.h"

#include <gtest/gtest.h>

namespace {

/// A one-volume archive of `generation` with one entry of `data` for each header, those of `damaged` failing their CRC.
std::vector<VXBYTE> archiveOf(const RarFormat& generation, std::initializer_list<bool> damaged)
{
    std::vector<VXBYTE> archive(generation.signature.begin(), generation.signature.end());
    const auto append = [&](const VXBuffer& bytes) { archive.insert(archive.end(), bytes.begin(), bytes.end()); };
    append(generation.writeStart(false));
    const std::string data = "data";
    for (const bool isDamaged : damaged) {
        const RarEntry entry{.size = data.size(), .extents = {{0, 0, data.size()}}};
        VXBuffer header = generation.writeEntry(entry, false);
        header.data()[0] ^= isDamaged ? 1 : 0;
        append(header);
        archive.insert(archive.end(), data.begin(), data.end());
    }
    append(generation.writeEnd());
    return archive;
}

TEST(RarDirectory, EndsAtADamagedHeader)
{
    for (const RarFormat* generation : {&g_rar4, &g_rar5}) {
        SCOPED_TRACE(generation == &g_rar4 ? "RAR 4" : "RAR 5");
        const std::vector<VXBYTE> archive = archiveOf(*generation, {false, true, false});
        const VXStreamPtr stream = MemoryStream::createForReading(archive);
        RarDirectory directory(stream);
        EXPECT_FALSE(directory.next()->hasDamagedHeader);
        EXPECT_TRUE(directory.next()->hasDamagedHeader);
        // The header after it cannot be found, and the damaged one is not read again.
        EXPECT_FALSE(directory.next());
        EXPECT_FALSE(directory.next());
    }
}

} // namespace
