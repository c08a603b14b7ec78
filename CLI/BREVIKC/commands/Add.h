#pragma once

#include <Arcavel/VXString.h>

class VXItemFilter;
class ZipFile;

/// The Add command for one archive: adds the named files, saves and delivers; or, with ListFile, only lists them.
/// Returns whether an archive was written that holds every file that was taken up.
bool addToArchive(ZipFile& zip);

/// Warns of a name without wildcards whose entry the selection turns away for its file type, naming the types that
/// would take it. A name that leads to nothing, or to an entry of a selected type, says nothing.
void reportIfTypeLeftOut(const VXItemFilter& selection, const VXString& name);

/// Keeps the run's own log files out of what is added.
void excludeLogFiles(ZipFile& zip);
