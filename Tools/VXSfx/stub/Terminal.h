#pragma once

#include <Arcavel/VXBuffer.h>

#include <optional>
#include <string>

/// A name from the archive, with the characters that could drive a terminal replaced.
std::string printable(VXCSTR text);

/// Shows `question` on standard error and returns the next line of standard input; nothing when the input ended before
/// a single byte of it, and then the question's line is ended. A `secret` answer is not echoed.
std::optional<VXSimpleSecureBuffer> ask(const std::string& question, bool secret);
