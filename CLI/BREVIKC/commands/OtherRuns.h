#pragma once

#include "fs/ChangeLock.h"

#include <Arcavel/VXString.h>

#include <memory>

/// How a run waits while another run changes the archive that it wants: an interrupt ends the wait, and after about a
/// second it says once, naming the archive, that it waits, so that nobody takes a patient run for a hung one. With
/// `-timeout` given, or one other than the default stored with `-configuration`, a wait longer than that many seconds
/// (0: none) ends the run with a share violation naming it.
ChangeLock::Waiting waitingForOtherRun(const VXString& archive);

/// Holds `archive` against the other runs that would change it, waiting for them as above. A lock that cannot be taken
/// ends the run, naming the file and why; null only where no archive can be made at all.
std::unique_ptr<ChangeLock> holdArchiveAgainstOtherRuns(const VXString& archive);

/// Holds `file`, which a command writes anew by name (a repaired copy, a self-extractor, an encoding), against the
/// other runs for as long as the lock lives, as an update holds its archive, so that none of them replaces it meanwhile
/// or takes what is being written for a leftover. A file of that name that the user may not write, or may not replace
/// in its folder, is refused (E16), with the reason, as an update refuses such an archive. Null, holding nothing, for
/// standard output, a device or a pipe, which nothing replaces, and where no file can be made at all.
std::unique_ptr<ChangeLock> holdWrittenFileAgainstOtherRuns(const VXString& file);
