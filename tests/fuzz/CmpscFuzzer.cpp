#include "EngineFuzzing.h"

#include "codecs/Cmpsc.h"

// The first half of the input is the dictionary, the second the symbols.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Byte symbols have no use for their entries.
    std::vector<std::uint8_t> dictionary(256 * VX_CMPSC_ENTRY_SIZE + size / 2);
    std::copy_backward(data, data + size / 2, dictionary.end());
    EngineRun run({data + size / 2, data + size}, vxGetZOSCMPSCBufferSize());
    vxzoscmpsc_init(EngineRun::read, run.work.get(), &run, 9 + size % 5, dictionary);

    std::uint8_t buffer[100];
    std::uint32_t produced = 0;
    while (vxzoscmpsc_read(run.work.get(), buffer, sizeof buffer, &produced) == CMP_NO_ERROR && produced > 0) {
    }
    return 0;
}
