// The block and the resumable interface of BXL implode, over one encoder and one decoder.

#include "codecs/ByteChannel.h"
#include "codecs/Implode.h"
#include "codecs/implode/BxlDecoder.h"
#include "codecs/implode/BxlEncoder.h"

#include <optional>

using namespace codecs::implode;

namespace {

// Accepts only exact sizes, kDistanceSymbols shifted by an allowed number of bits; anything
// between two of them gives nullopt.
std::optional<unsigned> dictionaryBitsOf(unsigned size)
{
    for (unsigned bits = bxl::kMinDictionaryBits; bits <= bxl::kMaxDictionaryBits; ++bits) {
        if (size == bxl::kDistanceSymbols << bits)
            return bits;
    }
    return std::nullopt;
}

// Pushes compressed data to a callback. The object lives in the caller's work memory between
// calls, so vximplode_reset has to succeed before the first write.
class CallbackImploder {
public:
    CallbackImploder(VXCodecWrite write, void* context, bxl::LiteralMode literalMode, unsigned dictionaryBits)
        : m_write(write), m_context(context), m_encoder(literalMode, dictionaryBits)
    {}

    void add(std::span<const std::uint8_t> input)
    {
        // The encoder takes no more than its current block lacks and shortens `input` by that
        // much. Starting from an empty block, two and a half blocks of input take three turns, and
        // the last one yields no output.
        while (!input.empty())
            deliver(m_encoder.add(input));
    }

    void finish() { deliver(m_encoder.finish()); }

private:
    // The callback is never called with a length of zero, though the encoder returns an empty span
    // whenever a block is still incomplete.
    void deliver(std::span<const std::uint8_t> output)
    {
        if (!output.empty())
            m_write(output.data(), static_cast<std::uint32_t>(output.size()), m_context);
    }

    const VXCodecWrite m_write;
    void* const m_context;
    BxlEncoder m_encoder;
};

class ResumableImploder {
public:
    ResumableImploder(bxl::LiteralMode literalMode, unsigned dictionaryBits) : m_encoder(literalMode, dictionaryBits) {}

    // Runs until the stream lacks output room or input. Pending output goes first, because
    // m_pending points into the encoder's own buffer, which the next add or finish overwrites.
    int step(vx_stream& stream, bool finishing)
    {
        while (true) {
            m_pending = m_pending.subspan(codecs::deliverOutput(stream, m_pending));
            if (!m_pending.empty())
                return VX_STEP_OK;
            // Tested only once nothing is pending, so the end is not reported while compressed
            // bytes still wait for room.
            if (m_finished)
                return VX_STEP_END;

            // Input takes precedence over `finishing`: the end code is written only after
            // everything in the stream has been consumed.
            if (auto input = codecs::inputOf(stream); !input.empty()) {
                m_pending = m_encoder.add(input);
                codecs::consumeInput(stream, stream.in_left - input.size());
            } else if (finishing) {
                m_pending = m_encoder.finish();
                // Keeps finish from running twice; the next turn delivers its output and then
                // reports the end.
                m_finished = true;
            } else {
                return VX_STEP_OK;
            }
        }
    }

private:
    std::span<const std::uint8_t> m_pending;
    bool m_finished = false;
    BxlEncoder m_encoder;
};

class CallbackExploder {
public:
    CallbackExploder(VXCodecRead read, void* context) : m_input(read, context) {}

    // Pulls input and pushes output until the end code or an error. After OutputFull, decoding
    // resumes with what is left of the same piece.
    int run(VXCodecWrite write, void* context)
    {
        constexpr std::size_t kEmptyStreamSize = 4;
        auto input = m_input.getPiece();
        // Only the first piece is measured: 4 bytes are refused before anything is decoded or
        // written, 5 go on to the decoder.
        if (input.size() <= kEmptyStreamSize)
            return CMP_TOO_SHORT;
        while (true) {
            const BxlDecoder::Status status = m_decoder.decode(input);
            // Comes before the status is looked at, so that bytes decoded ahead of the end code or
            // of a shortage of input still reach the callback.
            m_decoder.output().deliverTo(write, context);
            switch (status) {
            case BxlDecoder::Status::OutputFull:
                break;
            case BxlDecoder::Status::NeedInput:
                input = m_input.getPiece();
                // An empty piece means that the source has run dry, and the end code has not been
                // seen by then.
                if (input.empty())
                    return CMP_NO_END_CODE;
                break;
            case BxlDecoder::Status::Finished:
                return CMP_NO_ERROR;
            case BxlDecoder::Status::BadDictionary:
                return CMP_BAD_DICTIONARY;
            case BxlDecoder::Status::BadLiteralMode:
                return CMP_BAD_LITERAL_MODE;
            }
        }
    }

private:
    codecs::InputChannel m_input;
    BxlDecoder m_decoder;
};

// Keeps the decoder's last status between steps, because the output that belongs to it may take
// several steps to deliver. The end is recognised by the end code in the data, hence the unnamed
// second argument.
class ResumableExploder {
public:
    int step(vx_stream& stream, bool)
    {
        History& output = m_decoder.output();
        while (true) {
            output.markDelivered(codecs::deliverOutput(stream, output.pending()));
            // Leftover output returns before the status is examined, so an end or an error
            // surfaces only after all decoded bytes are out. It also keeps decode from being
            // called again after a final status.
            if (!output.pending().empty() || (m_status == BxlDecoder::Status::NeedInput && stream.in_left == 0))
                return VX_STEP_OK;
            if (m_status == BxlDecoder::Status::Finished)
                return VX_STEP_END;
            if (m_status == BxlDecoder::Status::BadDictionary)
                return VX_STEP_BAD_DICTIONARY;
            if (m_status == BxlDecoder::Status::BadLiteralMode)
                return VX_STEP_BAD_LITERAL_MODE;

            auto input = codecs::inputOf(stream);
            m_status = m_decoder.decode(input);
            codecs::consumeInput(stream, stream.in_left - input.size());
        }
    }

private:
    // Starting with NeedInput makes a first step without input return VX_STEP_OK and leave the
    // decoder alone.
    BxlDecoder::Status m_status = BxlDecoder::Status::NeedInput;
    BxlDecoder m_decoder;
};

// Serves both directions. A null stream is accepted and also gives VX_STEP_OK.
int endStream(vx_stream* stream)
{
    if (stream)
        codecs::detachEngine(*stream);
    return VX_STEP_OK;
}

} // namespace

std::uint32_t vxGetImplodeBufferSize()
{
    return sizeof(CallbackImploder);
}

bool vxIsImplodeDictionarySize(unsigned dictSize)
{
    return dictionaryBitsOf(dictSize).has_value();
}

// Both parameters are checked before the state is started, so a refused call leaves `work` as it
// was. If both are wrong, the dictionary is the one reported.
int vximplode_reset(VXCodecWrite write, void* work, void* context, unsigned literalMode, unsigned dictSize)
{
    const auto dictionaryBits = dictionaryBitsOf(dictSize);
    if (!dictionaryBits)
        return CMP_BAD_DICTIONARY;
    if (literalMode > bxl::kCodedLiterals)
        return CMP_BAD_LITERAL_MODE;
    codecs::startState<CallbackImploder>(work, write, context, bxl::LiteralMode(literalMode), *dictionaryBits);
    return CMP_NO_ERROR;
}

int vximplode_write(void* work, const std::uint8_t* data, std::uint32_t length)
{
    codecs::stateIn<CallbackImploder>(work).add({data, length});
    return CMP_NO_ERROR;
}

// Writes the end code and so closes the stream, rather than just pushing out what is buffered.
// Further data needs a new vximplode_reset.
int vximplode_flush(void* work)
{
    codecs::stateIn<CallbackImploder>(work).finish();
    return CMP_NO_ERROR;
}

std::uint32_t vxGetExplodeBufferSize()
{
    return sizeof(CallbackExploder);
}

// Expands a whole stream in one call. The state in `work` is started afresh each time, so nothing
// has to be prepared.
int vxexplode(VXCodecRead read, VXCodecWrite write, void* work, void* context)
{
    return codecs::startState<CallbackExploder>(work, read, context).run(write, context);
}

int vxImplodeStreamInit(vx_stream* stream, unsigned literalMode, unsigned dictSize)
{
    if (literalMode > bxl::kCodedLiterals)
        return VX_STEP_BAD_LITERAL_MODE;
    // Unlike vximplode_reset, a dictionary size that is not supported is no error here: the
    // smallest dictionary takes its place.
    return codecs::attachEngine<ResumableImploder>(stream, VX_STEP_NO_ALLOCATOR, bxl::LiteralMode(literalMode),
                                                   dictionaryBitsOf(dictSize).value_or(bxl::kMinDictionaryBits));
}

int vxImplodeStream(vx_stream* stream, int flush)
{
    return codecs::stepEngine<ResumableImploder>(stream, flush);
}

int vxImplodeStreamEnd(vx_stream* stream)
{
    return endStream(stream);
}

int vxExplodeStreamInit(vx_stream* stream)
{
    return codecs::attachEngine<ResumableExploder>(stream, VX_STEP_NO_ALLOCATOR);
}

int vxExplodeStream(vx_stream* stream, int flush)
{
    return codecs::stepEngine<ResumableExploder>(stream, flush);
}

int vxExplodeStreamEnd(vx_stream* stream)
{
    return endStream(stream);
}
