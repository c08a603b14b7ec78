/*
 * Loads options from the input, held in memory, and calls several getters on them if that
 * succeeds.
 */
#include "streams/MemoryStream.h"

#include <Arcavel/VXLocale.h>
#include <Arcavel/VXZipSfx.h>

/// The input is the start of a self-extractor.
extern "C" int LLVMFuzzerTestOneInput(const VXBYTE* data, std::size_t size)
try {
    vxInitLocale();
    const VXStreamPtr file = MemoryStream::createForReading({data, size});
    const auto options = vxCreateZipSfxOptions();
    if (options->load(file)) {
        options->getProgramGroupName();
        options->getProgramGroupItems();
        options->getRegisterExtensionsDisplay();
        options->getSize();
    }
    // Runs even when the load returned false, but not when it threw, since the handler covers the
    // whole function.
    options->getPlatform(file, 0);
    return 0;
} catch (const VXException&) {
    return 0;
}
