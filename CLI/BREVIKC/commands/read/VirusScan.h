#pragma once

#include <Arcavel/VXString.h>

class ZipOptions;

/// Runs the scanner that AVScan names, if scanning is on, over a folder (the current one when empty). Reports an error
/// when it finds something or cannot be run; the files stay either way.
void virusScan(const ZipOptions& options, const VXString& folder);
