// Expands the same bytes twice: in one piece, which the decoder's bulk loop takes, and in pieces too small for it.
// Both must come to the same output, result and end. The first byte chooses the format and the size of the pieces.

#include "codecs/Inflate.h"
#include "core/Crc32.h"

#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::span<const std::uint8_t>;

/// Deflate64 can grow 15,000-fold; runs are cut off here to keep them short.
constexpr std::uint32_t kOutputLimit = 1 << 20;
constexpr std::uint32_t kChunkSize = 4096;

struct Outcome {
    bool failed = false;
    std::uint32_t size = 0;
    std::uint32_t crc = 0;
    std::size_t unused = 0;

    void add(Bytes output)
    {
        size += output.size();
        crc = vxcrc32(output.data(), output.size(), crc);
    }
    bool operator==(const Outcome&) const = default;
};

std::uint32_t readAll(std::uint8_t* buffer, std::uint32_t size, void* context)
{
    Bytes& input = *static_cast<Bytes*>(context);
    const std::size_t count = std::min<std::size_t>(size, input.size());
    std::copy_n(input.data(), count, buffer);
    input = input.subspan(count);
    return count;
}

Outcome inOnePiece(Bytes input, bool plainDeflate)
{
    // Filled differently from the other engine's memory, so that old bytes in the output cannot agree.
    std::vector<std::uint8_t> work(vxGetInflateBufferSize(), 0xA5);
    vxinflate_reset(readAll, work.data(), &input, plainDeflate);
    Outcome outcome;
    std::uint8_t chunk[kChunkSize];
    for (std::uint32_t count = kChunkSize; count == kChunkSize && outcome.size < kOutputLimit;) {
        count = vxinflate_read(work.data(), chunk, kChunkSize);
        outcome.add({chunk, count});
    }
    outcome.failed = vxinflate_error(work.data()) != CMP_NO_ERROR;
    outcome.unused = outcome.failed ? 0 : vxinflate_unused(work.data(), nullptr) + input.size();
    return outcome;
}

Outcome inPieces(Bytes input, bool plainDeflate, std::size_t pieceSize)
{
    vx_stream stream{
        .alloc_cb = [](void*, std::uint32_t count, std::uint32_t size) { return std::calloc(count, size); },
        .free_cb = [](void*, void* block) { std::free(block); }};
    vxInflateStreamInit(&stream, plainDeflate);
    Outcome outcome;
    std::uint8_t chunk[kChunkSize];
    int result = VX_STEP_OK;
    while (result == VX_STEP_OK && outcome.size < kOutputLimit) {
        const std::size_t offered = std::min(pieceSize, input.size());
        stream.in_ptr = input.data();
        stream.in_left = offered;
        stream.out_ptr = chunk;
        stream.out_left = kChunkSize;
        result = vxInflateStream(&stream, offered == input.size() ? VX_CODEC_FINISH : VX_CODEC_RUN);
        input = input.subspan(offered - stream.in_left);
        outcome.add({chunk, stream.out_ptr});
    }
    vxInflateStreamEnd(&stream);
    outcome.failed = result < 0;
    outcome.unused = outcome.failed ? 0 : input.size();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const Bytes input(data + 1, size - 1);
    const bool plainDeflate = (data[0] & 1) != 0;
    const Outcome whole = inOnePiece(input, plainDeflate);
    const Outcome pieces = inPieces(input, plainDeflate, 1 + (data[0] >> 1) % 16);
    if (whole != pieces && std::min(whole.size, pieces.size) < kOutputLimit)
        std::abort();
    return 0;
}
