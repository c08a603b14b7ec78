#include "EngineFuzzing.h"

#include "codecs/ppmd/Ppmd.h"

using namespace codecs;

namespace {

bool code(decltype(ppmd::EncodeFile) direction, const ppmd::Parameters& parameters, EngineRun& run)
{
    InputChannel input(EngineRun::read, &run);
    OutputChannel output(EngineRun::write, &run);
    const bool completed = direction(parameters, input, output);
    output.flush();
    return completed;
}

} // namespace

// The first two bytes choose the parameters. The heap is tiny, so that short inputs reach every kind of restoration.
// The rest is decoded, and also taken as plain data for a round trip.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const ppmd::Parameters parameters{ppmd::kMinOrder + data[0] % 15U, 4096 + 128U * data[1],
                                      static_cast<ppmd::Restoration>(data[0] / 15 % 3)};
    const std::span payload(data + 2, size - 2);

    EngineRun hostile(payload);
    code(ppmd::DecodeFile, parameters, hostile);

    EngineRun there(payload);
    if (code(ppmd::EncodeFile, parameters, there)) {
        EngineRun back(there.output);
        code(ppmd::DecodeFile, parameters, back);
        back.expectOutput(payload);
    }
    return 0;
}
