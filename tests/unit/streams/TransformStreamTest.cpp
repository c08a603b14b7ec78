#include "streams/TransformStream.h"
#include "streams/SubStream.h"
#include "support/StringStream.h"
#include "support/Testing.h"

#include <algorithm>
#include <functional>

namespace {

using Calls = std::vector<std::pair<VXUINT32, bool>>;

/// Inverts every byte, and notes the length and the final flag of each call.
class Inverter final : public VXDataTransform {
public:
    explicit Inverter(VXUINT32 blockSize) : m_blockSize(blockSize) {}

    VXUINT32 capabilities() const override { return VX_TRANSFORM_MANY_BLOCKS; }
    VXUINT32 inputBlockSize() const override { return m_blockSize; }
    VXUINT32 outputBlockSize() const override { return m_blockSize; }
    VXUINT32 transform(const void* in, VXUINT32 length, void* out, VXUINT32 capacity, VXBOOL final) override
    {
        calls.emplace_back(length, final);
        EXPECT_LE(length, capacity);
        std::ranges::transform(vxBytes(in, length), static_cast<LPBYTE>(out), std::bit_not());
        return length;
    }

    Calls calls;

private:
    VXUINT32 m_blockSize;
};

std::string inverted(std::string data)
{
    std::ranges::transform(data, data.begin(), std::bit_not());
    return data;
}

} // namespace

TEST(TransformStream, WriterKeepsDataForTheFinalCall)
{
    const std::pair<std::size_t, Calls> cases[] = {
        {0, {}}, {992, {{992, true}}}, {993, {{992, false}, {1, true}}}, {1984, {{992, false}, {992, true}}}};
    for (const auto& [size, calls] : cases) {
        for (const VXUINT32 step : {1, 5000}) {
            const std::string data = randomBytes(size);
            const auto transform = vxMake<Inverter>(16);
            const auto target = vxMake<StringStream>();
            const VXStreamPtr stream = TransformStream::create(transform, target, 1000);
            writeInSteps(stream, data, step);
            EXPECT_EQ(stream->tell(), size);
            stream->close();
            EXPECT_EQ(transform->calls, calls);
            EXPECT_EQ(target->data, inverted(data));
            EXPECT_EQ(target->writeSizes.size(), calls.size());
        }
    }
}

TEST(TransformStream, ReaderHoldsBackABlockUntilAReadReturnsNothing)
{
    const std::tuple<VXUINT32, std::size_t, Calls> cases[] = {
        {16, 0, {{0, true}}},
        {16, 992, {{992, true}}},
        {16, 1008, {{992, false}, {16, true}}},
        {16, 2016, {{992, false}, {992, false}, {32, true}}},
        {1, 1000, {{1000, false}, {0, true}}},
    };
    for (const auto& [blockSize, size, calls] : cases) {
        for (const VXUINT32 step : {1, 5000}) {
            const std::string data = randomBytes(size);
            const auto transform = vxMake<Inverter>(blockSize);
            const VXStreamPtr source = SubStream::create(vxMake<StringStream>(data + "more", step), size);
            EXPECT_EQ(readToEnd(TransformStream::create(transform, source, 1000), 7), inverted(data));
            EXPECT_EQ(transform->calls, calls);
        }
    }
}

TEST(TransformStream, ReportsAFullTargetAndUseAfterTheEnd)
{
    const auto target = vxMake<StringStream>();
    target->capacity = 2;
    writeInSteps(TransformStream::create(vxMake<Inverter>(1), target, 100), "the destructor stays quiet");

    const VXStreamPtr stream = TransformStream::create(vxMake<Inverter>(1), target, 100);
    writeInSteps(stream, "abc");
    EXPECT_RAISES(VX_E_STREAM_FULL, stream->flush());
    stream->flush();
    EXPECT_RAISES(VX_E_NULL_POINTER, writeInSteps(stream, "late"));
    stream->close();
    EXPECT_RAISES(VX_E_STREAM_CLOSED, writeInSteps(stream, "late"));
}
