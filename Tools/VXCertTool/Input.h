#pragma once

#include <Arcavel/VXBuffer.h>

#include <string_view>

namespace certtool {

/// Shows `prompt` and reads one line from standard input, echoed as asterisks and with the terminal's editing keys.
/// The result has no terminator, and is empty after Esc. The terminal is restored even when a signal ends the program.
VXSimpleSecureBuffer getHiddenLine(std::string_view prompt);

} // namespace certtool
