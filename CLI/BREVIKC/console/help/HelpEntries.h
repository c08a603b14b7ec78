#pragma once

#include "BREVIKC/options/OptionIds.h"

#include <span>

enum HelpFlag : VXUINT32 {
    HELP_CONFIGURABLE = 0x1,
    HELP_COMMAND = 0x2,
    HELP_UNLISTED = 0x4,     ///< Shown only to those who ask for it by name.
    HELP_ALSO_COMMAND = 0x8, ///< An option that is the command when no other is given.
};

/// What help says about one command or option. An empty line separates paragraphs; a text may be empty.
struct HelpEntry {
    OptionId id;
    VXUINT32 flags; ///< HelpFlag bits.
    const char* description;
    const char* values;
    const char* example;
};

/// In no particular order.
std::span<const HelpEntry> getHelpEntries();

/// All the help there is in the PGP syntax.
const char* getPGPUsage();
