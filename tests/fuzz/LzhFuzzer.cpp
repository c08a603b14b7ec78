#include "EngineFuzzing.h"

#include "codecs/Lzh.h"

/// The first byte chooses the method.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace codecs;
    constexpr LzhMethod kMethods[] = {kLh4, kLh5, kLh6, kLh7, kArj};
    if (size == 0)
        return 0;

    EngineRun run({data + 1, size - 1});
    if (data[0] < std::size(kMethods))
        expandLzh(kMethods[data[0]], EngineRun::kOutputLimit, EngineRun::read, EngineRun::write, &run);
    else
        expandArjFast(EngineRun::kOutputLimit, EngineRun::read, EngineRun::write, &run);
    return 0;
}
