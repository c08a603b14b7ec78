#include "EngineFuzzing.h"

#include "codecs/Lzh.h"

/// The first byte chooses the method: the Huffman ones, then ARJ's fast one, then -lz5-.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace codecs;
    constexpr LzhMethod kMethods[] = {kLh4, kLh5, kLh6, kLh7, kArj};
    constexpr std::uint8_t kArjFast = std::size(kMethods);
    if (size == 0)
        return 0;

    EngineRun run({data + 1, size - 1});
    if (data[0] < kArjFast)
        expandLzh(kMethods[data[0]], EngineRun::kOutputLimit, EngineRun::read, EngineRun::write, &run);
    else if (data[0] == kArjFast)
        expandArjFast(EngineRun::kOutputLimit, EngineRun::read, EngineRun::write, &run);
    else
        expandLz5(EngineRun::kOutputLimit, EngineRun::read, EngineRun::write, &run);
    return 0;
}
