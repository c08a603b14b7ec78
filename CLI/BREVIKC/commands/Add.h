#pragma once

class ZipFile;

/// The Add command for one archive: adds the named files, saves and delivers; or, with ListFile, only lists them.
/// Returns whether an archive was written that holds every file that was taken up.
bool addToArchive(ZipFile& zip);

/// Keeps the run's own log files out of what is added.
void excludeLogFiles(ZipFile& zip);
