#pragma once

#include <Arcavel/VXBuffer.h>

#include <optional>
#include <string>

/// A name from the archive, with the characters that could drive a terminal replaced.
std::string printable(VXCSTR text);

/// Shows `question` on standard error and returns the next line of standard input; nothing when the input ended before
/// a single byte of it, and then the question's line is ended. A `secret` answer is not echoed. A run in the background
/// of its terminal gets no answer, as at the end of the input, and leaves the terminal alone.
std::optional<VXSimpleSecureBuffer> ask(const std::string& question, bool secret);
