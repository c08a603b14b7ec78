#pragma once

#include <Arcavel/VXZipSfx.h>

class VXArchiveOptions;
class ZipOptions;

/// The library of self-extractor stubs: the file that VXSFXSDATA names, or else the one beside the program.
/// Empty when neither exists.
VXString getSFXFileName(const ZipOptions& options);

/// Opens the library if an option has asked for it, and chooses the configured engine.
void loadSfxLibrary(ZipOptions& options);

/// The engines that users may choose from; none without a library.
std::vector<VXPtr<VXZipSfxEngine>> getSfxTypes(const ZipOptions& options);

/// The self-extractor settings in the option data.
VXSfxOptionData& getSfxOptionData(const ZipOptions& options);

/// Hands the chosen engine, and an options block for it, to the archive options, and fits the split size to it.
void setupSelfExtractor(ZipOptions& options, VXArchiveOptions& archive);
