#include "codecs/DataType.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t kSampleSize = 2048;
/// Long data is sampled past its header, which may be of another kind.
constexpr std::size_t kSampleOffset = 10240;
constexpr unsigned kMaxTextWeight = 255;

struct WeightRange {
    unsigned first;
    unsigned last;
    std::uint8_t weight;
};

/// How unlikely a byte is in text. Bytes that are not listed weigh nothing.
constexpr WeightRange kWeightRanges[] = {
    {0, 8, 1},     {11, 12, 1},   {14, 25, 1},   {26, 26, 3},   {28, 31, 1},
    {127, 127, 1}, {128, 136, 2}, {139, 140, 2}, {142, 142, 2}, {143, 143, 1},
    {144, 158, 2}, {159, 159, 1}, {161, 174, 2}, {175, 175, 1}, {251, 255, 2},
};

constexpr auto kWeights = [] {
    std::array<std::uint8_t, 256> weights{};
    for (const WeightRange& range : kWeightRanges)
        for (unsigned byte = range.first; byte <= range.last; ++byte)
            weights[byte] = range.weight;
    return weights;
}();

} // namespace

VX_DATA_TYPE vxget_data_type(const std::uint8_t* buffer, std::size_t length)
{
    const std::uint8_t* const sample = length >= kSampleOffset + kSampleSize ? buffer + kSampleOffset : buffer;
    unsigned weight = 0;
    for (std::size_t i = 0; i < std::min(length, kSampleSize); ++i)
        weight += kWeights[sample[i]];
    return weight > kMaxTextWeight ? VX_DATA_BINARY : VX_DATA_TEXT;
}
