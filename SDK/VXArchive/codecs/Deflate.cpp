/*
 * Drives one Encoder in two ways: with call-backs, or step by step on a stream record. In both,
 * input goes in, and blocks are then drawn until an empty one shows that the encoder needs more
 * input or its end. The call-back form writes each block at once, while the resumable form keeps
 * an undelivered rest for the next step.
 */
#include "codecs/Deflate.h"

#include "codecs/deflate/Encoder.h"

#include <utility>

using codecs::deflate::Encoder;

namespace {

/// Hands the encoder's blocks to a write call-back.
class CallbackDeflater {
public:
    CallbackDeflater(VXCodecWrite write, void* context, unsigned level, bool plainDeflate)
        : m_write(write), m_context(context), m_encoder(level, plainDeflate)
    {}

    void add(std::span<const std::uint8_t> input)
    {
        // The encoder may take only part of the input, so its blocks are drained before the rest
        // is offered. Input that arrives after the end is ignored.
        while (!input.empty() && !m_encoder.isFinished()) {
            input = input.subspan(m_encoder.add(input));
            writeBlocks();
        }
    }

    void addAll(VXCodecRead read)
    {
        while (true) {
            // The call-back reads straight into the encoder's own space, which saves a copy. The
            // encoder learns how much arrived only through commit.
            const auto space = m_encoder.freeSpace();
            const std::uint32_t count = read(space.data(), static_cast<std::uint32_t>(space.size()), m_context);
            if (count == 0)
                return;
            m_encoder.commit(count);
            writeBlocks();
        }
    }

    void finish()
    {
        m_encoder.endInput();
        writeBlocks();
    }

private:
    void writeBlocks()
    {
        for (auto block = m_encoder.nextBlock(); !block.empty(); block = m_encoder.nextBlock())
            m_write(block.data(), static_cast<std::uint32_t>(block.size()), m_context);
    }

    const VXCodecWrite m_write;
    void* const m_context;
    Encoder m_encoder;
};

/// Hands the encoder's blocks to a stream record, in as many steps as that takes.
class ResumableDeflater {
public:
    ResumableDeflater(unsigned level, bool plainDeflate) : m_encoder(level, plainDeflate) {}

    int step(vx_stream& stream, bool finishing)
    {
        while (true) {
            m_pending = m_pending.subspan(codecs::deliverOutput(stream, m_pending));
            // The block is a view and not a copy, so the encoder is left alone until all of it has
            // been delivered.
            if (!m_pending.empty())
                return VX_STEP_OK;
            // The end is reported once, and only after the last byte is out. Further steps return
            // VX_STEP_OK.
            if (m_encoder.isFinished())
                return std::exchange(m_endReported, true) ? VX_STEP_OK : VX_STEP_END;

            m_pending = m_encoder.nextBlock();
            if (!m_pending.empty())
                continue;
            // Finishing counts only when the record has no input left, so a caller may pass its
            // last input and the finish request together. After endInput the loop goes round again
            // to collect the closing blocks.
            if (stream.in_left != 0)
                codecs::consumeInput(stream, m_encoder.add(codecs::inputOf(stream)));
            else if (finishing)
                m_encoder.endInput();
            else
                return VX_STEP_OK;
        }
    }

private:
    std::span<const std::uint8_t> m_pending;
    bool m_endReported = false;
    Encoder m_encoder;
};

} // namespace

std::uint32_t vxGetDeflateBufferSize()
{
    // This covers the call-back engine only, as the stream functions use a ResumableDeflater.
    return sizeof(CallbackDeflater);
}

int vxdeflate_reset(VXCodecWrite write, void* work, void* context, unsigned level, bool plainDeflate)
{
    // Starting over an earlier state needs no cleanup, because startState accepts only trivially
    // destructible types.
    codecs::startState<CallbackDeflater>(work, write, context, level, plainDeflate);
    return CMP_NO_ERROR;
}

int vxdeflate_write(void* work, const std::uint8_t* data, std::uint32_t length)
{
    codecs::stateIn<CallbackDeflater>(work).add({data, length});
    return CMP_NO_ERROR;
}

int vxdeflate_flush(void* work)
{
    // This ends the compressed data and is no flush in mid-stream. Begin the next data with
    // vxdeflate_reset.
    codecs::stateIn<CallbackDeflater>(work).finish();
    return CMP_NO_ERROR;
}

int vxdeflate(VXCodecRead read, VXCodecWrite write, void* work, void* context, unsigned level, bool plainDeflate)
{
    codecs::startState<CallbackDeflater>(work, write, context, level, plainDeflate).addAll(read);
    return vxdeflate_flush(work);
}

int vxDeflateStreamInit(vx_stream* stream, unsigned level, bool plainDeflate)
{
    return codecs::attachEngine<ResumableDeflater>(stream, VX_STEP_NO_ALLOCATOR, level, plainDeflate);
}

int vxDeflateStream(vx_stream* stream, int flush)
{
    return codecs::stepEngine<ResumableDeflater>(stream, flush);
}

int vxDeflateStreamEnd(vx_stream* stream)
{
    // detachEngine takes a reference, so a null record must be turned away first.
    if (!stream)
        return VX_STEP_BAD_RECORD;
    codecs::detachEngine(*stream);
    return VX_STEP_OK;
}
