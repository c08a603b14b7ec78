#pragma once

#include <Arcavel/VXBuffer.h>

#include <string_view>

struct termios;

/// Builds a line from keys, and echoes it. The text is kept in memory that is cleansed afterwards.
class LineEditor {
public:
    /// A `hidden` line shows as stars. `terminal`, which may be null, adds its own editing keys to the usual ones.
    LineEditor(VXUINT32 maxLength, bool hidden, const termios* terminal);

    /// False when the key has ended the line: Enter, Esc (which also empties it), or a key for which there is no room.
    bool press(char key);
    const VXSimpleSecureBuffer& line() const { return m_line; }

private:
    std::string_view text() const { return {m_line.chars(), m_line.size()}; }
    bool isEditingKey(char key, char usual, int terminalSlot) const;
    bool insert(char key);
    void eraseFrom(std::size_t start);
    void truncate(std::size_t length);
    void reprint() const;
    static bool finish();

    const VXUINT32 m_maxLength;
    const bool m_hidden;
    const termios* const m_terminal;
    VXSimpleSecureBuffer m_line;
};
