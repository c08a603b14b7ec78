#pragma once

#include "BREVIKC/options/OptionIds.h"

/// The Help command, in the syntax of this run; in the ZIP syntax it is a dialogue. `topic` may be CMD_NONE.
void printHelp(OptionId topic);
