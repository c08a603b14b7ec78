#pragma once

#include "codecs/StreamCodec.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

/// Letters, noise, and repeats from near and far, in turns. The same on every platform.
std::string mixedData(std::size_t size, unsigned seed = 1);

/// Cuts data into pieces of random sizes up to `largest`.
class Cutter {
public:
    explicit Cutter(std::uint32_t largest) : m_largest(largest) {}
    std::uint32_t next(std::size_t limit = UINT32_MAX);

private:
    std::uint32_t m_largest;
    std::mt19937 m_random;
};

/// The context of an engine's call-backs: serves `input` in random pieces and collects the output.
struct Pipe {
    static std::uint32_t read(std::uint8_t* buffer, std::uint32_t size, void* context);
    static void write(const std::uint8_t* data, std::uint32_t length, void* context);

    std::string_view input;
    Cutter cutter;
    std::string output;
};

/// A work area full of old bytes, which no engine may depend on.
std::vector<std::uint8_t> dirtyWorkArea(std::uint32_t size);

/// A record with working allocation call-backs and no input.
vx_stream emptyRecord();

/// Steps a started engine over `pipe`, with its output space cut too, until it ends or fails. Returns that result,
/// and leaves in the pipe the input that the engine did not take.
int runSteps(vx_stream& record, int (*step)(vx_stream*, int), Pipe& pipe);

/// Through the block interface, in one piece.
std::string deflated(std::string_view data, unsigned level, bool plainDeflate = true);

std::string zlibDeflated(std::string_view data, int level, int strategy);
/// Fails the test unless `compressed` is exactly one stream of at most `maxSize` bytes.
std::string zlibInflated(std::string_view compressed, std::size_t maxSize);
