#include "crypto/SealedStream.h"
#include "streams/MemoryStream.h"
#include "support/Testing.h"

#include <string>
#include <vector>

namespace {

constexpr VXUINT32 kOrigin = 7;

std::string readAt(VXStream& stream, VXUINT64 position, std::size_t size)
{
    std::string bytes(size, '\0');
    stream.seek(static_cast<VXINT64>(position), VX_SEEK_DIR_BEGIN);
    bytes.resize(stream.read(bytes.data(), static_cast<VXUINT32>(size)));
    return bytes;
}

// The stream below holds nothing of the data, and every part of them comes back from wherever it is read or
// rewritten, also when that stream was moved by someone else.
TEST(SealedStream, HidesTheDataAndGivesThemBackFromAnyPosition)
{
    const std::string plain = randomBytes(200'000);
    std::vector<VXBYTE> disk(kOrigin + plain.size());
    const VXStreamPtr below = MemoryStream::create(disk.data(), static_cast<VXUINT32>(disk.size()));
    below->seek(kOrigin, VX_SEEK_DIR_BEGIN);
    const VXStreamPtr sealed = SealedStream::create(below, kOrigin);
    vxWriteFully(sealed, plain.data(), static_cast<VXUINT32>(plain.size()));

    const std::string stored(disk.begin() + kOrigin, disk.end());
    for (std::size_t offset = 0; offset + 16 <= plain.size(); offset += 4099)
        EXPECT_EQ(stored.find(plain.substr(offset, 16)), std::string::npos) << offset;

    for (const VXUINT64 position : {0U, 1U, 15U, 16U, 17U, 65'537U, 199'990U})
        EXPECT_EQ(readAt(*sealed, kOrigin + position, 300), plain.substr(position, 300)) << position;
    const std::string changed = randomBytes(1000, 2);
    below->seek(kOrigin + 12'345, VX_SEEK_DIR_BEGIN);
    vxWriteFully(sealed, changed.data(), static_cast<VXUINT32>(changed.size()));
    EXPECT_EQ(readAt(*sealed, kOrigin, plain.size()), plain.substr(0, 12'345) + changed + plain.substr(13'345));

    // A second seal over the same bytes has a key of its own.
    below->seek(kOrigin, VX_SEEK_DIR_BEGIN);
    EXPECT_NE(readAt(*SealedStream::create(below, kOrigin), kOrigin, 300), plain.substr(0, 300));
}

} // namespace
