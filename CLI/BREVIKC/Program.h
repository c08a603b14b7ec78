#pragma once

#include <span>

/// One whole run of the archiver, from start-up to clean-up, for a process that does nothing else. `argv` begins with
/// the name that it was started by. Returns the exit status.
int runProgram(std::span<const char* const> argv);
