/*
 * Wraps one decoder in two drivers that differ in who moves the data. The first reads input
 * through a call-back into its own buffer, and either writes output through another call-back or
 * fills the caller's buffer on request. The second takes input and output space from a stream
 * record and returns whenever either runs out. Both repeat the same cycle: decode a batch, hand
 * over the pending output, mark it delivered. End and error are held back until pending output is
 * gone, except that a push simply returns its error at the end.
 */
#include "codecs/Inflate.h"

#include "codecs/deflate/Decoder.h"

#include <utility>

using codecs::deflate::Decoder;

namespace {

/// Feeds the decoder from a read call-back, for the push and pull interfaces.
class CallbackInflater {
public:
    CallbackInflater(VXCodecRead read, void* context, bool plainDeflate)
        : m_read(read), m_context(context), m_decoder(plainDeflate)
    {}

    int push(VXCodecWrite write)
    {
        // The test stands before the decoding, so output of the batch that stops the stream is
        // still written in that round.
        while (!m_stopped) {
            decodeBatch();
            // What was decoded before a fault is handed over too: it may be most of a file.
            const auto output = m_decoder.pending();
            if (!output.empty())
                write(output.data(), static_cast<std::uint32_t>(output.size()), m_context);
            m_decoder.markDelivered(output.size());
        }
        return m_error;
    }

    std::uint32_t pull(std::uint8_t* buffer, std::uint32_t size)
    {
        vx_stream target{.out_ptr = buffer, .out_left = size};
        while (true) {
            // Leftovers of the previous call go out first. Testing for a full buffer before
            // `m_stopped` delays the error: if 100 bytes precede a fault, a read of 100 returns
            // 100 without an error, and the next returns 0 and reports it.
            m_decoder.markDelivered(codecs::deliverOutput(target, m_decoder.pending()));
            if (target.out_left == 0)
                return size;
            if (m_stopped)
                break;
            decodeBatch();
        }
        m_reportedError = m_error;
        return size - target.out_left;
    }

    int reportedError() const { return m_reportedError; }

    std::span<const std::uint8_t> unusedInput() const
    {
        return m_decoder.isFinished() && m_decoder.pending().empty() ? m_input : std::span<const std::uint8_t>();
    }

private:
    static constexpr std::uint32_t kInputSize = 65520;

    void decodeBatch()
    {
        // Running dry is an error only once some input has arrived; a source that is empty from
        // the start counts as an empty stream.
        if (m_needInput && !readInput()) {
            m_error = m_hadInput ? CMP_PREMATURE_END : CMP_NO_ERROR;
            m_stopped = true;
            return;
        }
        m_hadInput = true;
        // The decoder moves the start of `m_input` past what it takes, so the rest stays available
        // for the next batch or, after the end, for `unusedInput`.
        const Decoder::Status status = m_decoder.decode(m_input);
        m_needInput = status == Decoder::Status::NeedInput;
        m_stopped = status == Decoder::Status::Finished || status == Decoder::Status::Failed;
        m_error = m_decoder.error();
    }

    bool readInput()
    {
        // This overwrites the buffer, so it may run only after the decoder has asked for more
        // input.
        m_input = {m_buffer.data(), m_read(m_buffer.data(), kInputSize, m_context)};
        return !m_input.empty();
    }

    const VXCodecRead m_read;
    void* const m_context;
    std::span<const std::uint8_t> m_input;
    bool m_needInput = true;
    bool m_hadInput = false;
    bool m_stopped = false;
    VX_CODEC_RESULT m_error = CMP_NO_ERROR;
    // Follows `m_error` only when a pull comes up short, so that the caller does not see an error
    // while bytes are still due.
    VX_CODEC_RESULT m_reportedError = CMP_NO_ERROR;
    Decoder m_decoder;
    std::array<std::uint8_t, kInputSize> m_buffer;
};

/// Feeds the decoder from a stream record.
class ResumableInflater {
public:
    explicit ResumableInflater(bool plainDeflate) : m_decoder(plainDeflate) {}

    int step(vx_stream& stream, bool finishing)
    {
        if (m_failureReported)
            return VX_STEP_END;
        // Once any input has been seen, a step without input must still reach `run`, which may
        // have output left to deliver.
        const int result = m_hadInput || stream.in_left != 0 ? run(stream, finishing) : stepWithoutInput(finishing);
        m_failureReported = result < 0;
        return result;
    }

private:
    int stepWithoutInput(bool finishing)
    {
        // The exchange comes first so that the request is remembered. A first running step gives
        // `VX_STEP_OK`, a second one `VX_STEP_BAD_DATA`.
        return std::exchange(m_askedForInput, true) || finishing ? VX_STEP_BAD_DATA : VX_STEP_OK;
    }

    int run(vx_stream& stream, bool finishing)
    {
        m_hadInput = true;
        while (true) {
            m_decoder.markDelivered(codecs::deliverOutput(stream, m_decoder.pending()));
            // Output left over means that the caller's space is full. Returning here, even when
            // finishing, keeps the end or a failure from overtaking those bytes.
            if (!m_decoder.pending().empty())
                return VX_STEP_OK;
            if (m_status == Decoder::Status::Finished)
                return VX_STEP_END;
            if (m_status == Decoder::Status::Failed)
                return failure();
            // With any other status decoding goes on even if `in_left` is 0, since the decoder did
            // not stop for lack of input.
            if (m_status == Decoder::Status::NeedInput && stream.in_left == 0)
                return finishing ? VX_STEP_PREMATURE_END : VX_STEP_OK;

            auto input = codecs::inputOf(stream);
            m_status = m_decoder.decode(input);
            // What remains in `input` was not taken, so the record advances by the difference: 500
            // bytes offered and 120 left moves it by 380.
            codecs::consumeInput(stream, stream.in_left - input.size());
        }
    }

    int failure() const
    {
        // Each result here must be negative, because `step` recognises a failure by its sign.
        switch (m_decoder.error()) {
        case CMP_BAD_BLOCK_TYPE:
            return VX_STEP_BAD_BLOCK_TYPE;
        case CMP_PREMATURE_END:
            return VX_STEP_PREMATURE_END;
        default:
            return VX_STEP_BAD_DATA;
        }
    }

    Decoder::Status m_status = Decoder::Status::NeedInput;
    bool m_hadInput = false;
    bool m_askedForInput = false;
    bool m_failureReported = false;
    Decoder m_decoder;
};

} // namespace

std::uint32_t vxGetInflateBufferSize()
{
    return sizeof(CallbackInflater);
}

int vxinflate(VXCodecRead read, VXCodecWrite write, void* work, void* context, bool plainDeflate)
{
    return codecs::startState<CallbackInflater>(work, read, context, plainDeflate).push(write);
}

int vxinflate_reset(VXCodecRead read, void* work, void* context, bool plainDeflate)
{
    codecs::startState<CallbackInflater>(work, read, context, plainDeflate);
    return CMP_NO_ERROR;
}

std::uint32_t vxinflate_read(void* work, std::uint8_t* buffer, std::uint32_t size)
{
    return buffer ? codecs::stateIn<CallbackInflater>(work).pull(buffer, size) : 0;
}

int vxinflate_error(void* work)
{
    return work ? codecs::stateIn<CallbackInflater>(work).reportedError() : CMP_NO_WORK_AREA;
}

std::uint32_t vxinflate_unused(void* work, const std::uint8_t** firstUnused)
{
    const auto unused = work ? codecs::stateIn<CallbackInflater>(work).unusedInput() : std::span<const std::uint8_t>();
    if (firstUnused)
        *firstUnused = unused.empty() ? nullptr : unused.data();
    return static_cast<std::uint32_t>(unused.size());
}

int vxInflateStreamInit(vx_stream* stream, bool plainDeflate)
{
    const int result = codecs::attachEngine<ResumableInflater>(stream, VX_STEP_NO_MEMORY, plainDeflate);
    // The totals restart only on success; after a failed start the record may not even exist.
    if (result == VX_STEP_OK)
        stream->in_total = stream->out_total = 0;
    return result;
}

int vxInflateStream(vx_stream* stream, int flush)
{
    return codecs::stepEngine<ResumableInflater>(stream, flush);
}

int vxInflateStreamEnd(vx_stream* stream)
{
    // Detaching clears `engine`, so ending the same record twice gives `VX_STEP_BAD_RECORD` the
    // second time instead of freeing the block again.
    if (!stream || !stream->engine || !stream->free_cb)
        return VX_STEP_BAD_RECORD;
    codecs::detachEngine(*stream);
    return VX_STEP_OK;
}
