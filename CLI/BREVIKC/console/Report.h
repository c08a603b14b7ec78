#pragma once

// Numbered errors and warnings, and what they do to the exit status and to the run. A report that ends the run does so
// with `endRun` (RunState.h); after that, an error only ends it again, and a warning does nothing. For one thread at a
// time.

#include "BREVIKC/console/MessageIds.h"

#include <Arcavel/VXString.h>

/// The template of a message; null for a number that has none.
VXCSTR getErrorText(VXUINT32 number);
/// What the warning of an expired certificate says, in place of its own text, of one whose time has not come yet.
inline constexpr VXCSTR kNotYetValidText = L"Certificate is not yet valid!";

/// Whether the error ends the run: most do, unless the command only reads and can go on with the next file.
bool isFatalError(VXUINT32 number);

/// Prints the error and makes it the exit status. Returns only when it is not fatal.
void reportError(VXUINT32 number, VXCSTR insert = nullptr);
void reportError(VXUINT32 number, const char* insert);
void reportError(VXUINT32 number, VXUINT32 insert);

/// The same with a text that is filled in already.
void reportErrorMessage(VXUINT32 number, VXCSTR text);
/// What the error of a new archive that could not take the old one's place says, in place of its own text, of an
/// archive of another format than ZIP: that format, then where the new archive is kept.
inline constexpr VXCSTR kCannotRenameTempOfTypeText = L"Renaming temporary .%1!s! file, saved as: %2!s!";
/// The same for an error whose message names nothing, with the reason after it in brackets.
void reportErrorBecause(VXUINT32 number, VXCSTR reason);

/// Prints the error and makes it the exit status, but always returns.
void reportErrorAndGoOn(VXUINT32 number, VXCSTR insert = nullptr);

/// Prints the warning and applies the warning policy, which may pause or end the run.
/// Without `lineEnd` the caller completes the line.
void reportWarning(VXUINT32 number, VXCSTR insert = nullptr, bool lineEnd = true);
void reportWarning(VXUINT32 number, const char* insert);
/// The same with a text that is filled in already.
void reportWarningMessage(VXUINT32 number, VXCSTR text, bool lineEnd = true);
/// That the file system left the file `name` with the permissions `now` where it was to have `was`.
void reportModeNotKept(const VXString& name, VXUINT32 was, VXUINT32 now);
/// Whether the warning policy makes the warning an error that refuses what it is about.
bool isRefusedWarning(VXUINT32 number);

/// The insert of a report about `name` with the system's reason for `error`: "name (reason)".
VXString withSystemReason(const VXString& name, int error);
