#pragma once

#include "codecs/BlockCodec.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

/// Runs a block engine on a fuzzer's input, in a work area of exactly the engine's size.
struct EngineRun {
    /// Expanding a few bytes to gigabytes is legitimate but finds nothing, so the input ends after this much output.
    static constexpr std::size_t kOutputLimit = 1 << 20;
    /// Small and odd, so that codes straddle the pieces.
    static constexpr std::size_t kPieceSize = 61;

    EngineRun(std::span<const std::uint8_t> input, std::size_t workSize = 0)
        : input(input), work(std::make_unique_for_overwrite<std::uint8_t[]>(workSize))
    {}

    static std::uint32_t read(std::uint8_t* buffer, std::uint32_t size, void* context)
    {
        auto& run = *static_cast<EngineRun*>(context);
        if (run.output.size() > kOutputLimit)
            return 0;
        const std::size_t count = std::min({run.input.size(), std::size_t{size}, kPieceSize});
        std::copy_n(run.input.begin(), count, buffer);
        run.input = run.input.subspan(count);
        return static_cast<std::uint32_t>(count);
    }

    static void write(const std::uint8_t* data, std::uint32_t length, void* context)
    {
        auto& output = static_cast<EngineRun*>(context)->output;
        output.insert(output.end(), data, data + length);
    }

    void expectOutput(std::span<const std::uint8_t> expected) const
    {
        if (!std::ranges::equal(output, expected))
            std::abort();
    }

    std::span<const std::uint8_t> input;
    std::unique_ptr<std::uint8_t[]> work;
    std::vector<std::uint8_t> output;
};
