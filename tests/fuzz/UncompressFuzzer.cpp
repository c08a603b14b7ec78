/*
 * Feeds the input to zextract through the callbacks and work buffer of one EngineRun.
 */
#include "EngineFuzzing.h"

#include "codecs/Uncompress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    EngineRun run({data, size}, vxGetLZWBufferSize());
    zextract(EngineRun::read, EngineRun::write, run.work.get(), &run);
    return 0;
}
