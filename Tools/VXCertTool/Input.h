#pragma once

#include <Arcavel/VXBuffer.h>

#include <optional>
#include <string_view>

namespace certtool {

/// Shows `prompt` and reads one line from standard input, echoed as asterisks and with the terminal's editing keys.
/// The result has no terminator, and is empty after Esc. The end of the input ends a line as Enter does; nothing comes
/// back only when the input ended before a single key, or at once in the background of the terminal, where nobody can
/// answer. The terminal is restored even when a signal ends the program.
std::optional<VXSimpleSecureBuffer> getHiddenLine(std::string_view prompt);

/// Whether a question of this run got no answer: the input ended, or nobody could answer in the background.
bool wasQuestionUnanswered();

} // namespace certtool
