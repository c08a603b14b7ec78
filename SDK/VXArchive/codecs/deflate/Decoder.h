#pragma once

#include "codecs/BlockCodec.h"
#include "codecs/HuffmanTable.h"
#include "codecs/deflate/OutputWindow.h"

#include <optional>

namespace codecs::deflate {

/// The Deflate and Deflate64 decoder behind every inflate interface. It can stop between any two bits of input, never
/// takes a byte that the stream does not need, and keeps no pointer into the input.
class Decoder {
public:
    enum class Status {
        NeedInput,   ///< All input was taken.
        OutputReady, ///< The pending output must be handed over first.
        Finished,
        Failed, ///< See `error`. The output before the fault is still pending.
    };

    explicit Decoder(bool plainDeflate) : m_plainDeflate(plainDeflate) {}

    /// Decodes one batch and drops the bytes that it took from `input`. Nothing may be pending.
    Status decode(std::span<const std::uint8_t>& input);

    std::span<const std::uint8_t> pending() const { return m_window.pending(); }
    void markDelivered(std::size_t count) { m_window.markDelivered(count); }

    bool isFinished() const { return m_stage == Stage::Finished; }
    VX_CODEC_RESULT error() const { return m_error; }

private:
    enum class Stage {
        BlockHeader,
        StoredHeader,
        StoredBytes,
        CodeCounts,
        HeaderCode,
        CodeLengths,
        Symbols,
        FlushPoint,
        Distance,
        Finished,
        Failed,
    };

    /// The result of a step: why decoding must stop, or nothing to go on.
    using Stop = std::optional<Status>;

    Stop step();
    Stop readBlockHeader();
    Stop readStoredHeader();
    Stop copyStoredBytes();
    Stop readCodeCounts();
    Stop readHeaderCode();
    Stop readCodeLengths();
    Stop loadCodes(std::span<const std::uint8_t> literalLengths, std::span<const std::uint8_t> distanceLengths);
    Stop readSymbol();
    Stop passFlushPoint();
    Stop readDistance();
    Stop endBlock();
    Stop enter(Stage stage);
    Stop fail(VX_CODEC_RESULT error);

    /// Decodes ordinary literals and matches while input and room are plentiful, and leaves all else to the steps.
    void decodeInBulk();
    void bulkLoop();
    void bulkLoopWithBmi2();

    // Wide enough for nearly all codes in use, small enough to stay in the first-level cache and to be built quickly.
    static constexpr unsigned kLiteralRootBits = 11;
    static constexpr unsigned kDistanceRootBits = 8;
    using LiteralCode = HuffmanTable<kLiteralRootBits, kMaxCodeLength, kLiteralSymbols>;
    using DistanceCode = HuffmanTable<kDistanceRootBits, kMaxCodeLength, kDistanceSymbols>;

    /// The codes of fixed blocks, built once for all decoders: a small entry is often a single fixed block, and
    /// building its tables would cost more than decoding it.
    struct FixedCodes {
        LiteralCode literals;
        DistanceCode distances;
    };
    static const FixedCodes& fixedCodes(bool plainDeflate);

    const LiteralCode& literalCode() const { return m_inFixedBlock ? fixedCodes(m_plainDeflate).literals : m_literals; }
    const DistanceCode& distanceCode() const
    {
        return m_inFixedBlock ? fixedCodes(m_plainDeflate).distances : m_distances;
    }

    const bool m_plainDeflate;
    Stage m_stage = Stage::BlockHeader;
    VX_CODEC_RESULT m_error = CMP_NO_ERROR;
    BitReader m_reader;
    bool m_finalBlock = false;
    bool m_inFixedBlock = false;
    std::size_t m_length = 0; ///< Of the match that waits for its distance, or of the rest of a stored block.

    // A dynamic block's header, as far as it has been read.
    unsigned m_literalCount = 0;
    unsigned m_distanceCount = 0;
    unsigned m_headerCount = 0;
    unsigned m_lengthsRead = 0;
    std::array<std::uint8_t, kHeaderSymbols> m_headerLengths;
    std::array<std::uint8_t, kLiteralSymbols + kDistanceSymbols> m_codeLengths;

    HuffmanTable<kMaxHeaderCodeLength, kMaxHeaderCodeLength, kHeaderSymbols> m_headerCode;
    LiteralCode m_literals; ///< of the last dynamic block
    DistanceCode m_distances;
    OutputWindow m_window;
};

} // namespace codecs::deflate
