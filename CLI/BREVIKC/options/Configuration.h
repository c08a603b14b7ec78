#pragma once

// The settings that last from one run to the next.

#include <Arcavel/VXString.h>

class ZipOptions;

enum class OptionFile {
    settings,
    groups,
    sfxLibrary
};
enum class OptionFolder {
    home,
    program
};

VXString getOptionFile(const ZipOptions& options, OptionFolder folder, OptionFile file);

/// Replaces the option data by the first that can be read of the AltConfig file, the user's and the program's, and
/// applies the policy. False, with nothing changed, when the AltConfig file is unreadable and is not about to be made.
bool loadConfiguration(ZipOptions& options);

/// Warns of each settings file that is there but could not be read, once the command line has set the warnings' policy.
void reportUnreadableSettings(ZipOptions& options);

/// Returns to the defaults: the built-in ones, overlaid by the file in the program's folder.
void resetConfiguration(ZipOptions& options);

/// Writes the option data to the AltConfig file or the user's, and loads it again. Reports a failure.
void saveConfiguration(ZipOptions& options);

/// Copies the configured values into the plain settings. The command and the archive type must be settled.
void loadInternalOptions(ZipOptions& options);

/// Takes the overwrite and line-end modes that are configured for the present command, unless an option gave them.
void loadCommandModes(ZipOptions& options);
