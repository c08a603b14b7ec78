#include "EngineFuzzing.h"

#include "codecs/Implode.h"

// The first byte holds the flags of the entry.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    EngineRun run({data + 1, size - 1}, vxGetExplBufferSize());
    vxexpl(EngineRun::read, EngineRun::write, run.work.get(), &run, data[0]);
    return 0;
}
