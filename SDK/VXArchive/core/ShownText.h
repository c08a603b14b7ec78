#pragma once

#include <Arcavel/VXString.h>

#include <string_view>

/// Names and other texts that come from an archive, a certificate or the user are shown through these, so that a
/// control character in them cannot move the cursor, end a line early or send a command to the terminal. Each C0
/// control (0x00 to 0x1F), DEL (0x7F) and each C1 control (0x80 to 0x9F) becomes "\x" and two lower-case hexadecimal
/// digits of its code; every other character, a backslash included, stays as it is. For display only: a name that
/// is used to create or find a file, or that is stored, passed on or compared, must keep its own characters.

/// Whether the character is a C0 control, DEL or a C1 control.
bool vxIsControlCharacter(wchar_t character);
/// Whether the text holds a character that `vxShownText` would change.
bool vxNeedsEscapes(std::wstring_view text);
/// The text as it is to be shown. A text without control characters comes back unchanged, and without being copied
/// character by character. With `keepLineEnds`, line feeds, carriage returns and tabs stay, for a comment of many
/// lines.
VXString vxShownText(std::wstring_view text, bool keepLineEnds = false);
/// The same, appended to `out`.
void vxAppendShownText(std::wstring& out, std::wstring_view text);
