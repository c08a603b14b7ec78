#pragma once

class ZipFile;

/// Add with ArchiveEach: one archive for every file. The archives are uploaded, and the files moved, only once all
/// have been made.
void createArchiveEach(ZipFile& zip);
