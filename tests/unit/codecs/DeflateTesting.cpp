/*
 * Supplies the data and drivers for codec tests: a generator of repeatable mixed input, call-backs
 * that cut streams into random pieces, and wrappers that run the engine or zlib over a whole
 * string. Pipe ties the pieces together, because the call-backs reach their input, cutter and
 * output through its address. The zlib wrappers use raw Deflate and check zlib's results
 * themselves, so a broken stream fails the calling test.
 */
#include "DeflateTesting.h"

#include "codecs/Deflate.h"
#include "support/Testing.h"

#define ZLIB_CONST
#include <zlib.h>

namespace {

// The record points into both strings, which must outlive it and must not be resized while zlib
// runs. The output's present size is the room offered. Fields left out are zero, which makes zlib
// use its own allocator.
z_stream zlibRecord(std::string_view input, std::string& output)
{
    return {.next_in = bytesOf(input).data(),
            .avail_in = static_cast<uInt>(input.size()),
            .next_out = reinterpret_cast<Bytef*>(output.data()),
            .avail_out = static_cast<uInt>(output.size())};
}

void appendRepeat(std::string& data, std::size_t distance, std::size_t length)
{
    // Copying byte by byte lets a repeat overlap itself: "ab" with distance 1 and length 3 becomes
    // "abbbb". The distance is cut to the data at hand, which must not be empty.
    for (distance = std::min(distance, data.size()); length != 0; --length)
        data += data[data.size() - distance];
}

} // namespace

std::string mixedData(std::size_t size, unsigned seed)
{
    // The raw generator is used with plain remainders because the standard distributions may
    // differ between libraries. The frozen checksums rest on this sequence, so adding, dropping or
    // reordering a draw changes them.
    std::mt19937 random(seed);
    // Small numbers are as likely as large ones, in orders of magnitude.
    const auto upTo = [&](unsigned bits) {
        // First a width is drawn, then a number from 1 to 2^width. upTo(5) thus gives 1 to 32,
        // with each of the ranges up to 2, 4, 8, 16 and 32 equally likely.
        const unsigned width = 1 + random() % bits;
        return 1 + random() % (1U << width);
    };

    std::string data = "start";
    while (data.size() < size) {
        // Of 1024 values, one gives a repeat of up to 16,384 bytes, 399 give short repeats of 3 to
        // 34 bytes, 600 give a single character and 24 give noise of up to 128 bytes.
        const unsigned kind = random() % 1024;
        const unsigned distance = upTo(17);
        if (kind == 0)
            appendRepeat(data, distance, upTo(14));
        else if (kind < 400)
            appendRepeat(data, distance, 2 + upTo(5));
        else if (kind < 1000)
            data += static_cast<char>('0' + upTo(6));
        else
            for (unsigned count = upTo(7); count != 0; --count)
                data += static_cast<char>(random());
    }
    // The last step may overshoot, so the excess is cut off. Sizes below five keep just the first
    // letters of "start", whatever the seed.
    data.resize(size);
    return data;
}

std::uint32_t Cutter::next(std::size_t limit)
{
    // The result is at least 1 unless the limit is 0, so loops make progress while data remains.
    // The largest size must not be 0, as it is the divisor.
    return static_cast<std::uint32_t>(std::min<std::size_t>(1 + m_random() % m_largest, limit));
}

std::uint32_t Pipe::read(std::uint8_t* buffer, std::uint32_t size, void* context)
{
    Pipe& pipe = *static_cast<Pipe*>(context);
    // The count becomes 0 once the input is used up, which tells the engine that the data has
    // ended.
    const std::uint32_t count = pipe.cutter.next(std::min<std::size_t>(size, pipe.input.size()));
    std::copy_n(pipe.input.data(), count, buffer);
    pipe.input.remove_prefix(count);
    return count;
}

void Pipe::write(const std::uint8_t* data, std::uint32_t length, void* context)
{
    static_cast<Pipe*>(context)->output.append(reinterpret_cast<const char*>(data), length);
}

std::vector<std::uint8_t> dirtyWorkArea(std::uint32_t size)
{
    return std::vector<std::uint8_t>(size, 0xA5);
}

vx_stream emptyRecord()
{
    // The byte is static so that the pointer stays valid after the return. It must not be null,
    // which the engine refuses even when there is no input.
    static constexpr std::uint8_t kNothing = 0;
    return {.in_ptr = &kNothing,
            .alloc_cb = [](void*, std::uint32_t count, std::uint32_t size) { return std::calloc(count, size); },
            .free_cb = [](void*, void* block) { std::free(block); }};
}

int runSteps(vx_stream& record, int (*step)(vx_stream*, int), Pipe& pipe)
{
    int result = VX_STEP_OK;
    while (result == VX_STEP_OK) {
        // Buffers of their own let the sanitizer see an engine that goes beyond one, or comes back to it.
        const std::string input(pipe.input.substr(0, pipe.cutter.next()));
        std::vector<std::uint8_t> output(pipe.cutter.next());
        record.in_ptr = bytesOf(input).data();
        record.in_left = static_cast<std::uint32_t>(input.size());
        record.out_ptr = output.data();
        record.out_left = static_cast<std::uint32_t>(output.size());

        // The end is announced only when this piece holds all that is left. The test must come
        // before the input is shortened below.
        result = step(&record, input.size() == pipe.input.size() ? VX_CODEC_FINISH : VX_CODEC_RUN);
        // Only what the engine took is removed. Bytes it left are offered again in the next round,
        // in a new buffer.
        pipe.input.remove_prefix(input.size() - record.in_left);
        Pipe::write(output.data(), static_cast<std::uint32_t>(output.size()) - record.out_left, &pipe);
    }
    // The buffers of the last round no longer exist, so the record is pointed at the static byte
    // and given no room before the caller uses it again.
    record.in_ptr = emptyRecord().in_ptr;
    record.in_left = record.out_left = 0;
    return result;
}

std::string deflated(std::string_view data, unsigned level, bool plainDeflate)
{
    auto work = dirtyWorkArea(vxGetDeflateBufferSize());
    Pipe pipe{{}, Cutter(1)};
    // The engine keeps the pipe's address from here on, and the output is complete only after the
    // flush. The cutter is never used, as nothing is read through the pipe.
    vxdeflate_reset(Pipe::write, work.data(), &pipe, level, plainDeflate);
    vxdeflate_write(work.data(), bytesOf(data).data(), static_cast<std::uint32_t>(data.size()));
    vxdeflate_flush(work.data());
    return pipe.output;
}

std::string zlibDeflated(std::string_view data, int level, int strategy)
{
    constexpr int kMemoryLevel = 8;
    std::string compressed(2 * data.size() + 64, 0);
    z_stream stream = zlibRecord(data, compressed);
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, kMemoryLevel, strategy), Z_OK);
    // A flush on the way adds an empty stored block.
    stream.avail_in /= 2;
    EXPECT_EQ(deflate(&stream, Z_SYNC_FLUSH), Z_OK);
    // The flush took the first half, and this offers the rest: of 101 bytes, 50 go first and 51
    // now.
    stream.avail_in = static_cast<uInt>(data.size() - stream.total_in);
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    compressed.resize(stream.total_out);
    deflateEnd(&stream);
    return compressed;
}

std::string zlibInflated(std::string_view compressed, std::size_t maxSize)
{
    // The spare byte keeps output space open when exactly maxSize bytes have been written, so zlib
    // can still go on to the end of the stream.
    std::string data(maxSize + 1, 0);
    z_stream stream = zlibRecord(compressed, data);
    EXPECT_EQ(inflateInit2(&stream, -MAX_WBITS), Z_OK);
    // Input and output come in pieces, so that our blocks and codes meet zlib cut at random places.
    Cutter cutter(5000);
    int result = Z_OK;
    while (result == Z_OK) {
        stream.avail_in = cutter.next(compressed.size() - stream.total_in);
        stream.avail_out = cutter.next(data.size() - stream.total_out);
        result = inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR means only that this piece allowed no progress. It is forgiven while both
        // input and room remain; otherwise the loop ends and the check below fails for a stream
        // that is cut short.
        if (result == Z_BUF_ERROR && stream.total_in < compressed.size() && stream.total_out < data.size())
            result = Z_OK;
    }
    EXPECT_EQ(result, Z_STREAM_END);
    // Bytes after the end of the stream would be left unread, and this count catches them.
    EXPECT_EQ(stream.total_in, compressed.size());
    data.resize(stream.total_out);
    inflateEnd(&stream);
    return data;
}
