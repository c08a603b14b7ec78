// Measures Deflate and CRC-32 against zlib and libdeflate: in memory, in CPU time, the best of several rounds.
//
//     deflate_bench [-LEVEL] [FILE or FOLDER]...
//
// Without paths the data is 64 MB of the system's headers and programs, half each.

#include "codecs/Deflate.h"
#include "codecs/Inflate.h"
#include "core/Crc32.h"

#include <libdeflate.h>
#define ZLIB_CONST
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

constexpr int kDefaultLevel = 5;
constexpr int kRounds = 5;
// Taken from each of the two default folders. With the limit per file below, at least 32 files are
// needed to fill it.
constexpr std::size_t kDefaultShare = 32'000'000;
/// Keeps one large program from standing for all binaries.
constexpr std::size_t kDefaultFileLimit = 1'000'000;
// The level that zlib uses by default; deflateInit2 has to be told.
constexpr int kZlibMemoryLevel = 8;

/// Appends up to `share` bytes of the files at `path`, at most `fileLimit` of each, in the order of their names.
void appendFiles(Bytes& data, const std::filesystem::path& path, std::size_t share, std::size_t fileLimit)
{
    std::vector<std::filesystem::path> files;
    if (is_directory(path)) {
        // symlink_status looks at the entry itself, so a link is passed over and its target is not
        // taken again under a second name.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            if (is_regular_file(entry.symlink_status()))
                files.push_back(entry.path());
        // A directory is read in no particular order. Sorting makes the same files yield the same
        // data in the next run, also when the share cuts the list short.
        std::ranges::sort(files);
    } else {
        files.push_back(path);
    }

    for (auto file = files.begin(); file != files.end() && share != 0; ++file) {
        const std::size_t start = data.size();
        // The smallest of the three limits wins: with 300,000 bytes of the share left, a file of
        // 5,000,000 and a limit of 1,000,000, room is made for 300,000.
        data.resize(start + std::min({share, fileLimit, std::size_t{file_size(*file)}}));
        std::ifstream in(*file, std::ios::binary);
        in.read(reinterpret_cast<char*>(data.data() + start), static_cast<std::streamsize>(data.size() - start));
        // Cuts off what was not read. A file that cannot be opened gives a count of 0, so it adds
        // nothing and uses up none of the share.
        data.resize(start + static_cast<std::size_t>(in.gcount()));
        share -= data.size() - start;
    }
}

/// Connects the call-backs of an engine to memory.
struct Transfer {
    ByteSpan input;
    std::uint8_t* output;

    // Hands out the next piece and shortens the view by as much, so the view is always what is
    // still unread. At the end of the input it returns 0.
    static std::uint32_t read(std::uint8_t* buffer, std::uint32_t size, void* context)
    {
        ByteSpan& input = static_cast<Transfer*>(context)->input;
        const std::size_t count = std::min<std::size_t>(size, input.size());
        std::memcpy(buffer, input.data(), count);
        input = input.subspan(count);
        return static_cast<std::uint32_t>(count);
    }

    // Moves the pointer past what was written, so the size of the output is its distance from the
    // start of the buffer. That buffer has to be large enough beforehand.
    static void write(const std::uint8_t* data, std::uint32_t length, void* context)
    {
        std::uint8_t*& output = static_cast<Transfer*>(context)->output;
        output = std::copy_n(data, length, output);
    }
};

// The members not named here become null, which makes zlib use its own allocator; the init
// functions read them, so they must be set by then.
z_stream zlibRecord(ByteSpan input, Bytes& output)
{
    return {.next_in = input.data(),
            .avail_in = static_cast<uInt>(input.size()),
            .next_out = output.data(),
            .avail_out = static_cast<uInt>(output.size())};
}

/// One implementation. Compressing and expanding return the size of their output.
struct Contender {
    const char* name;
    // The output comes with its full size and is not resized here; the return value tells how much
    // of it is filled.
    std::size_t (*compress)(ByteSpan input, Bytes& output, int level);
    std::size_t (*expand)(ByteSpan input, Bytes& output);
    // Has to follow zlib's convention for the finished CRC-32, since measure() compares it with
    // zlib's value.
    std::uint32_t (*checksum)(ByteSpan input);
};

constexpr Contender kOurs{
    "ours",
    [](ByteSpan input, Bytes& output, int level) -> std::size_t {
        // Allocated inside the call, so its cost is part of the measured time, as the set-up of
        // the engine is for the two libraries.
        Bytes work(vxGetDeflateBufferSize());
        Transfer transfer{input, output.data()};
        vxdeflate(Transfer::read, Transfer::write, work.data(), &transfer, level, true);
        return transfer.output - output.data();
    },
    [](ByteSpan input, Bytes& output) -> std::size_t {
        Bytes work(vxGetInflateBufferSize());
        Transfer transfer{input, output.data()};
        vxinflate(Transfer::read, Transfer::write, work.data(), &transfer, true);
        return transfer.output - output.data();
    },
    [](ByteSpan input) { return ~vxcrc32(input.data(), static_cast<std::uint32_t>(input.size()), VX_CRC32_INITIAL); }};

constexpr Contender kZlib{
    "zlib",
    [](ByteSpan input, Bytes& output, int level) -> std::size_t {
        z_stream stream = zlibRecord(input, output);
        // Negative window bits mean raw Deflate without zlib's header and trailer. The contenders
        // can expand each other's streams only because they all use this form.
        deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, kZlibMemoryLevel, Z_DEFAULT_STRATEGY);
        // A single call finishes the stream only if the output has room for all of it, which the
        // callers see to.
        deflate(&stream, Z_FINISH);
        deflateEnd(&stream);
        return stream.total_out;
    },
    [](ByteSpan input, Bytes& output) -> std::size_t {
        z_stream stream = zlibRecord(input, output);
        inflateInit2(&stream, -MAX_WBITS);
        inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        return stream.total_out;
    },
    [](ByteSpan input) { return static_cast<std::uint32_t>(crc32_z(0, input.data(), input.size())); }};

constexpr Contender kLibdeflate{
    "libdeflate",
    [](ByteSpan input, Bytes& output, int level) {
        // Created and freed for each call, so that the set-up is timed here too.
        libdeflate_compressor* const engine = libdeflate_alloc_compressor(level);
        const auto size = libdeflate_deflate_compress(engine, input.data(), input.size(), output.data(), output.size());
        libdeflate_free_compressor(engine);
        return size;
    },
    [](ByteSpan input, Bytes& output) {
        libdeflate_decompressor* const engine = libdeflate_alloc_decompressor();
        std::size_t size = 0;
        libdeflate_deflate_decompress(engine, input.data(), input.size(), output.data(), output.size(), &size);
        libdeflate_free_decompressor(engine);
        return size;
    },
    [](ByteSpan input) { return libdeflate_crc32(0, input.data(), input.size()); }};

/// The best times of one contender, in seconds.
struct Result {
    Contender contender;
    // Larger than any real time, so the first round always replaces it.
    double compress = HUGE_VAL;
    double expand = HUGE_VAL;
    double checksum = HUGE_VAL;
    std::size_t size = 0;
};

void keepBestTime(double& best, const std::function<void()>& work)
{
    // clock() counts the processor time of this process, so waiting for other programs is not
    // charged to the contender.
    const std::clock_t start = std::clock();
    work();
    best = std::min(best, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
}

/// Runs one round and tells whether the results were right. Everyone expands the same stream, `reference`.
bool measure(Result& result, ByteSpan data, ByteSpan reference, int level)
{
    const Contender& contender = result.contender;
    // Twice the input leaves room for data that does not shrink, and the 64 bytes cover the
    // framing of a very small input. Both buffers are made before the clock starts.
    Bytes compressed(2 * data.size() + 64);
    Bytes expanded(data.size());
    std::size_t expandedSize = 0;
    std::uint32_t checksum = 0;
    // Captures by reference, so each call judges whatever was expanded last.
    const auto isRestored = [&] { return std::ranges::equal(ByteSpan(expanded).first(expandedSize), data); };

    keepBestTime(result.compress, [&] { result.size = contender.compress(data, compressed, level); });
    keepBestTime(result.expand, [&] { expandedSize = contender.expand(reference, expanded); });
    keepBestTime(result.checksum, [&] { checksum = contender.checksum(data); });
    // Checks the expanding of the shared stream and the checksum. The contender's own compressed
    // stream has not been looked at yet.
    if (!isRestored() || checksum != kZlib.checksum(data))
        return false;
    // zlib expands what the contender compressed, so an error that a contender makes both ways
    // cannot cancel itself out. This is outside the timing.
    expandedSize = kZlib.expand(ByteSpan(compressed).first(result.size), expanded);
    return isRestored();
}

void report(std::span<const Result> results, std::size_t dataSize, int level)
{
    // Decimal megabytes, so 64,000,000 bytes taking 0.5 seconds show as 128 MB/s.
    const double megabytes = static_cast<double>(dataSize) / 1e6;
    std::printf("%.1f MB, level %d\n%-18s %10s %10s %10s %10s\n", megabytes, level, "", "deflate", "size", "inflate",
                "CRC-32");
    for (const Result& result : results)
        std::printf("%-18s %5.0f MB/s %10zu %5.0f MB/s %5.0f MB/s\n", result.contender.name,
                    megabytes / result.compress, result.size, megabytes / result.expand, megabytes / result.checksum);

    // The first entry is the one compared with all the others, so main() must keep ours at the
    // front. A ratio below 1 is in our favour: 0.4 seconds against 0.5 gives 0.800.
    const Result& ours = results.front();
    std::puts("time and size, as a ratio");
    for (const Result& peer : results.subspan(1))
        std::printf("to %-15s %10.3f %10.3f %10.3f %10.3f\n", peer.contender.name, ours.compress / peer.compress,
                    static_cast<double>(ours.size) / static_cast<double>(peer.size), ours.expand / peer.expand,
                    ours.checksum / peer.checksum);
}

} // namespace

int main(int argc, char** argv)
{
    int level = kDefaultLevel;
    Bytes data;
    for (const char* argument : std::span(argv + 1, argv + argc)) {
        // Clamped to 1 to 9: "-12" gives 9, and "-x", which atoi reads as 0, gives 1. The last
        // level given applies.
        if (argument[0] == '-')
            level = std::clamp(std::atoi(argument + 1), Z_BEST_SPEED, Z_BEST_COMPRESSION);
        else
            appendFiles(data, argument, SIZE_MAX, SIZE_MAX);
    }
    // Also reached when the given paths held no data, in which case the default folders are
    // measured instead.
    if (data.empty())
        for (const char* folder : {"/usr/include", "/usr/bin"})
            appendFiles(data, folder, kDefaultShare, kDefaultFileLimit);

    // Starts at zlib's upper bound for its default settings and is then trimmed to the real size,
    // because the contenders take the whole vector as their input.
    Bytes reference(compressBound(data.size()));
    reference.resize(kZlib.compress(data, reference, level));

    // The contenders take turns, so that a change in the machine's load meets them all.
    Result results[] = {{kOurs}, {kZlib}, {kLibdeflate}};
    // One wrong result ends the run before anything is reported, so no speed is shown for output
    // that is not right.
    for (int round = 0; round < kRounds; ++round) {
        for (Result& result : results) {
            if (!measure(result, data, reference, level)) {
                std::fprintf(stderr, "%s gave a wrong result\n", result.contender.name);
                return EXIT_FAILURE;
            }
        }
    }
    report(results, data.size(), level);
    return EXIT_SUCCESS;
}
