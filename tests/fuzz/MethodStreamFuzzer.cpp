// Expands the input as the data of a ZIP entry, through the method streams that the archives use: once by `copyTo`,
// and, where the stream can be read, by reads of one size, then again after a rewind. The reads must deliver what
// `copyTo` delivered, and the same again after the rewind.
//
// The first byte chooses the method and the options, the second the size of the reads and, for LZMA, the size that the
// entry claims. Without that claim, LZMA's header alone would choose the dictionary, which may be gigabytes.

#include "streams/FilteredStream.h"
#include "streams/MemoryStream.h"

#include <Arcavel/VXCompressStream.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace {

/// Expanding a few bytes to gigabytes is legitimate but finds nothing.
constexpr std::size_t kOutputLimit = 1 << 20;

constexpr VX_COMPRESS_METHOD kMethods[] = {
    VX_COMPRESS_METHOD_SHRINK,    VX_COMPRESS_METHOD_IMPLODE,     VX_COMPRESS_METHOD_DEFLATE,
    VX_COMPRESS_METHOD_DEFLATE64, VX_COMPRESS_METHOD_BXL_IMPLODE, VX_COMPRESS_METHOD_BZIP2,
    VX_COMPRESS_METHOD_LZMA,      VX_COMPRESS_METHOD_CMPSC,       VX_COMPRESS_METHOD_WAVPACK,
    VX_COMPRESS_METHOD_PPMD,
};

// The option bits of the first byte, above the method.
constexpr unsigned kStreaming = 1;
constexpr unsigned kSingleStream = 2;
constexpr unsigned kImplodeFlagsShift = 2; ///< Two bits, which become the entry's flags 2 and 4.
constexpr unsigned kImplodeFlagsMask = 3;
constexpr unsigned kSmallSize = 16; ///< Then the second byte, times kSizeStep, is the size that the entry claims.
constexpr VXUINT64 kSizeStep = 97;

/// What an extraction delivered; nothing when it failed or reached the limit, where no two ways need agree.
using Outcome = std::optional<std::vector<std::uint8_t>>;

class Collector final : public FilteredStream {
public:
    Collector() : FilteredStream(nullptr) {}
    VXUINT32 read(void*, VXUINT32) override { return 0; }
    VXUINT32 write(const void* data, VXUINT32 size) override
    {
        VX_RAISE_IF(bytes.size() + size > kOutputLimit, VX_E_STREAM_FULL);
        bytes.insert(bytes.end(), static_cast<LPCBYTE>(data), static_cast<LPCBYTE>(data) + size);
        return size;
    }
    void flush() override {}
    VXUINT64 seek(VXINT64, VX_SEEK_DIR, VXUINT32) override { return bytes.size(); }

    std::vector<std::uint8_t> bytes;
};

template <class Work>
bool succeeds(Work work)
{
    try {
        work();
        return true;
    } catch (const VXException&) {
        return false;
    }
}

Outcome pushed(VXStream* extractor)
{
    const auto target = vxMake<Collector>();
    return succeeds([&] { extractor->copyTo(target); }) ? Outcome(target->bytes) : std::nullopt;
}

Outcome readInPieces(VXStream* extractor, VXUINT32 pieceSize)
{
    std::vector<std::uint8_t> bytes;
    const bool complete = succeeds([&] {
        for (VXUINT32 count = 1; count != 0 && bytes.size() <= kOutputLimit;) {
            bytes.resize(bytes.size() + pieceSize);
            count = extractor->read(bytes.data() + bytes.size() - pieceSize, pieceSize);
            bytes.resize(bytes.size() - pieceSize + count);
        }
    });
    return complete && bytes.size() <= kOutputLimit ? Outcome(bytes) : std::nullopt;
}

void expectSame(const Outcome& one, const Outcome& other)
{
    if (one && other && *one != *other)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A memory stream holds at least one byte.
    if (size < 3)
        return 0;
    const unsigned choice = data[0] / std::size(kMethods);
    const VXCompressedEntry entry{kMethods[data[0] % std::size(kMethods)],
                                  static_cast<VXUINT16>((choice >> kImplodeFlagsShift & kImplodeFlagsMask) << 1),
                                  choice & kSmallSize ? data[1] * kSizeStep : kOutputLimit};
    const VXUINT16 options = (choice & kStreaming ? VX_COMPRESS_OPTION_STREAMING : 0) |
                             (choice & kSingleStream ? VX_COMPRESS_OPTION_SINGLE_STREAM : 0);
    const VXBytes input(data + 2, size - 2);
    const auto extractor = [&] {
        return vxCreateEntryExtractStream(MemoryStream::createForReading(input), entry, options);
    };

    const Outcome whole = pushed(extractor());
    const auto reader = extractor();
    if ((reader->getStat() & VX_STREAM_READ) == 0)
        return 0;
    const VXUINT32 pieceSize = 1 + data[1] % 64;
    const Outcome first = readInPieces(reader, pieceSize);
    expectSame(whole, first);
    if (succeeds([&] { reader->seek(0, VX_SEEK_DIR_BEGIN); })) {
        const Outcome again = readInPieces(reader, pieceSize);
        expectSame(first, again);
        if (first.has_value() != again.has_value())
            std::abort();
    }
    return 0;
}
