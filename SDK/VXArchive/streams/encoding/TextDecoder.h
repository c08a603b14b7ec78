#pragma once

#include <Arcavel/VXStream.h>

#include <string>
#include <string_view>

/// Reads encoded text from a stream, piece by piece, and turns it into bytes.
class TextDecoder {
public:
    explicit TextDecoder(VXUINT32 pieceSize) : m_piece(pieceSize, '\0') {}
    virtual ~TextDecoder() = default;

    /// Appends what the next piece of `source` holds, which may be nothing. False once the data has ended.
    virtual bool decodeMore(VXStream& source, std::string& bytes) = 0;
    /// Checks what follows the end of the data, in an encoding that has a check.
    virtual void verify(VXStream& /*source*/) {}
    /// Raises `VX_E_COMPRESS_PREMATURE_END` when the data ended with the text, where a mark was due to close them.
    virtual void checkEnd() const {}

protected:
    /// One read of `source`; the view lasts until the next.
    std::string_view readPiece(VXStream& source)
    {
        return {m_piece.data(), source.read(m_piece.data(), static_cast<VXUINT32>(m_piece.size()))};
    }
    std::size_t pieceSize() const { return m_piece.size(); }

private:
    std::string m_piece;
};
