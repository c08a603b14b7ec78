#pragma once

#include "BREVIKC/options/KeywordSearch.h"
#include "BREVIKC/options/OptionIds.h"

#include <Arcavel/VXString.h>

/// What the ZIP syntax must know of an option before it processes it.
enum OptionKind : VXUINT32 {
    KIND_COMMAND = 0x1,      ///< Processed before the ordinary options.
    KIND_NEGATABLE = 0x4,    ///< May be written with a "-" before its name.
    KIND_CERTIFICATE = 0x10, ///< Needs the configured certificates verified.
    KIND_SFX = 0x20,         ///< Needs the library of self-extractor stubs.
    KIND_PASS_1 = 0x1000,    ///< Processed before the configuration is loaded.
    KIND_PASS_2 = 0x2000,    ///< Processed right after it, before the commands.
};

/// One name of a command or option.
struct OptionRow {
    std::string_view name;
    OptionId id;
    VXCSTR displayName;
    VXUINT32 kinds = 0;
};

std::span<const OptionRow> getOptionTable();

/// Looks up an argument without its option character: a name or a unique beginning of one, perhaps with "-" before it
/// and "=value" after it. Returns 0, or the number of the error, and then leaves the results alone.
VXUINT32 searchOption(std::string_view text, OptionId& id, VXUINT32* kinds = nullptr);

/// The names that messages show for the options that an ambiguous beginning, as `searchOption` takes it, may stand
/// for, in the order of the table and separated by commas.
VXString listOptionsBeginning(std::string_view text);

/// The name that messages show for an option or its negated form; null for an id without one.
VXCSTR getOptionName(VXUINT32 id);
