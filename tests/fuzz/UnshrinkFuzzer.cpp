/*
 * Runs vxunshrink over the input, with one EngineRun supplying both callbacks and the work buffer.
 */
#include "EngineFuzzing.h"

#include "codecs/Unshrink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    EngineRun run({data, size}, vxGetShrunkBufferSize());
    vxunshrink(EngineRun::read, EngineRun::write, run.work.get(), &run);
    return 0;
}
