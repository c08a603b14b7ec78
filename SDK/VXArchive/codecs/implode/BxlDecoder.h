#pragma once

#include "codecs/implode/BxlFormat.h"
#include "codecs/implode/History.h"
#include "codecs/implode/PrefixCode.h"

namespace codecs::implode {

/// Expands BXL implode from input that arrives in pieces. Any input is safe to give to it.
class BxlDecoder {
public:
    enum class Status {
        NeedInput,
        OutputFull,
        Finished,
        BadDictionary,
        BadLiteralMode,
    };

    /// Decodes into `output()`, which must not be full, and moves `input` past what it took: never beyond the end code.
    /// To be called again only after NeedInput and OutputFull.
    Status decode(std::span<const std::uint8_t>& input);

    History& output() { return m_history; }

private:
    Status readHeader();
    Status decodeItems();

    BitReader m_reader;
    /// 0 until the header has been read.
    unsigned m_dictionaryBits = 0;
    bool m_codedLiterals = false;
    PrefixCode<bxl::kLiteralCodeBits.size()> m_literals;
    PrefixCode<bxl::kLengthSymbols> m_lengths;
    PrefixCode<bxl::kDistanceSymbols> m_distances;
    History m_history;
};

} // namespace codecs::implode
