#pragma once

// Hands the settings to the engine. The objects are fresh ones for the archive type, and are set up in this order.

class VXArchiveOptions;
class VXItemOptions;
class ZipOptions;

/// May ask whether to enlarge a split size that is too small for the self-extractor.
void setupArchiveOptions(ZipOptions& options, VXArchiveOptions& archive);
void setupItemOptions(ZipOptions& options, VXItemOptions& item);
