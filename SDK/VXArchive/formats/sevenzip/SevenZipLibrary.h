#pragma once

#include "core/SharedLibrary.h"
#include "formats/sevenzip/SevenZipInterfaces.h"

/// The 7-Zip library and its functions.
struct SevenZipLibrary {
    /// Loads the file at `path`, which may be null, or else the one installed on the system. Raises
    /// `VX_E_NOT_INITIALIZED` when neither can be loaded, or when its objects are laid out in another way than ours.
    explicit SevenZipLibrary(VXCSTR path);

    const SharedLibrary library;
    sevenzip::CreateObject* const createObject = library.function<sevenzip::CreateObject>("CreateObject");
    sevenzip::SysAllocString* const sysAllocString = library.function<sevenzip::SysAllocString>("SysAllocString");
    sevenzip::VariantClear* const variantClear = library.function<sevenzip::VariantClear>("VariantClear");
};
