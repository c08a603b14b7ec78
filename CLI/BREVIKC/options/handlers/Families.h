#pragma once

// The options by topic. Each family has a file in this folder, which ends with the table of its handlers.

#include "BREVIKC/options/handlers/Handler.h"

extern const OptionFamily kArchiveOptions;
extern const OptionFamily kCommandOptions;
extern const OptionFamily kCompressionOptions;
extern const OptionFamily kEncryptionOptions;
extern const OptionFamily kItemOptions;
extern const OptionFamily kMailOptions;
extern const OptionFamily kOutputOptions;
extern const OptionFamily kRecipientOptions;
extern const OptionFamily kRetiredOptions;
extern const OptionFamily kRunOptions;
extern const OptionFamily kSelectionOptions;
extern const OptionFamily kServerOptions;
extern const OptionFamily kSfxOptions;
extern const OptionFamily kSigningOptions;

/// @name The options whose values a configuration keeps as they were typed
/// These resolve such values anew. With `report` off, they pass over what cannot be found.
/// @{
void loadConfiguredHeader(ZipOptions& options, bool report);
void loadConfiguredMail(ZipOptions& options, bool report);
void loadConfiguredPassphrases(ZipOptions& options);
void loadConfiguredRecipients(ZipOptions& options, bool report);
void loadConfiguredSigners(ZipOptions& options, bool report);
/// @}
