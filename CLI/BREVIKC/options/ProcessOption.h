#pragma once

#include "BREVIKC/options/OptionIds.h"

class ZipOptions;

/// Applies one command or option, in either form, to the settings, and marks it as specified. `value` is null when
/// there is none. Returns 0, or the number of an error for the caller to report; warnings are reported here.
VXUINT32 processOption(ZipOptions& options, OptionId id, const char* value = nullptr);

/// Tells the user that an option has no effect here.
void printInvalidOption(OptionId id);
