/*
 * Feeds the input to vxexplode as if it were compressed, then implodes it and expects exploding to
 * return the same bytes.
 */
#include "EngineFuzzing.h"

#include "codecs/Implode.h"

// Expands the input, and also takes it as plain data for a round trip.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    EngineRun hostile({data, size}, vxGetExplodeBufferSize());
    vxexplode(EngineRun::read, EngineRun::write, hostile.work.get(), &hostile);

    EngineRun there({}, vxGetImplodeBufferSize());
    // The length chooses the settings: 7 bytes give 1 and 2048, and the last is 1024, 2048 or
    // 4096.
    vximplode_reset(EngineRun::write, there.work.get(), &there, size % 2, 1024U << size % 3);
    vximplode_write(there.work.get(), data, static_cast<std::uint32_t>(size));
    vximplode_flush(there.work.get());

    EngineRun back(there.output, vxGetExplodeBufferSize());
    vxexplode(EngineRun::read, EngineRun::write, back.work.get(), &back);
    back.expectOutput({data, size});
    return 0;
}
