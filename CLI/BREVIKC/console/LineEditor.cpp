/*
 * Each key passes through press, which applies one edit to the line or ends it, and keeps the echo
 * in step with the bytes in m_line. Since printChar also gathers bytes for the remote logs,
 * erasing, reprinting and finishing call printCharFlush before they print anything else.
 */
#include "BREVIKC/console/LineEditor.h"

#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/LocalText.h"
#include "BREVIKC/console/Print.h"

namespace {

constexpr char kStar = '*';

constexpr char control(char letter)
{
    return static_cast<char>(letter - 'A' + 1);
}

} // namespace

LineEditor::LineEditor(VXUINT32 maxLength, bool hidden, const termios* terminal)
    : m_maxLength(maxLength), m_hidden(hidden), m_terminal(terminal)
{}

bool LineEditor::press(char key)
{
    if (key == kEscapeKey) {
        truncate(0);
        return finish();
    }
    if (key == '\n' || key == '\0')
        return finish();

    if (isEditingKey(key, control('X'), VKILL)) {
        eraseFrom(0);
    } else if (isEditingKey(key, control('W'), VWERASE)) {
        // The blank goes with the word: "ab cd" becomes "ab". After a trailing blank only that
        // blank goes, and a line without blanks is emptied.
        const std::size_t blank = text().rfind(' ');
        eraseFrom(blank == std::string_view::npos ? 0 : blank);
    } else if (isEditingKey(key, kBackSpace, VERASE)) {
        eraseFrom(lastCharacterStart(text()));
    } else if (isEditingKey(key, control('R'), VREPRINT)) {
        reprint();
    } else {
        return insert(key);
    }
    return true;
}

bool LineEditor::isEditingKey(char key, char usual, int terminalSlot) const
{
    return key == usual || (m_terminal && static_cast<cc_t>(key) == m_terminal->c_cc[terminalSlot]);
}

bool LineEditor::insert(char key)
{
    m_line.appendData(&key, 1);
    // The byte that overflows may end a longer character, whose earlier bytes then go too: with a
    // limit of 4, "abc" and a two-byte character leave "abc".
    if (m_line.size() > m_maxLength) {
        truncate(lastCharacterStart(text()));
        return finish();
    }
    if (!m_hidden)
        printChar(key);
    else if (lastCharacterStart(text()) == m_line.size() - 1)
        printChar(kStar);
    return true;
}

void LineEditor::eraseFrom(std::size_t start)
{
    // This view points into m_line, so the truncation has to come last.
    const std::string_view erased = text().substr(start);
    printCharFlush();
    printRubOut(static_cast<VXUINT32>(m_hidden ? countCharacters(erased) : erased.size()));
    truncate(start);
}

void LineEditor::truncate(std::size_t length)
{
    m_line = VXSimpleSecureBuffer(m_line.bytes().first(length));
}

void LineEditor::reprint() const
{
    printCharFlush();
    printNewLine();
    printBytes(m_hidden ? std::string(countCharacters(text()), kStar) : std::string(text()));
}

bool LineEditor::finish()
{
    printCharFlush();
    printNewLine();
    return false;
}
