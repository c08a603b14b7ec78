#pragma once

#include <Arcavel/VXBuffer.h>

#include <optional>
#include <string_view>

namespace certtool {

/// Shows `prompt` and reads one line from standard input, echoed as asterisks and with the terminal's editing keys.
/// The result has no terminator, and is empty after Esc. The end of the input (at a terminal, its end-of-file key,
/// Ctrl-D) ends a line as Enter does; nothing comes back when the line was empty then, or at once in the background of
/// the terminal, where nobody can answer. Once ended, the input gives no more lines. The terminal is restored even
/// when a signal ends the program.
std::optional<VXSimpleSecureBuffer> getHiddenLine(std::string_view prompt);

/// Whether a question of this run got no answer: the input ended, or nobody could answer in the background.
bool wasQuestionUnanswered();
/// Whether the user ended the input at the terminal, with its end-of-file key.
bool wasInputEndedAtTerminal();

} // namespace certtool
