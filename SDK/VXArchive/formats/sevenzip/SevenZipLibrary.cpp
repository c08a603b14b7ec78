#include "formats/sevenzip/SevenZipLibrary.h"

#include <Arcavel/VXException.h>

using namespace sevenzip;

namespace {

SharedLibrary load(VXCSTR path)
{
    try {
        if (!vxView(path).empty())
            return {vxNarrow(path).c_str(), VX_E_NOT_INITIALIZED};
    } catch (const VXException&) {
        // The system's own copy serves as well.
    }
    return {VX_SEVENZIP_LIBRARY, VX_E_NOT_INITIALIZED};
}

} // namespace

SevenZipLibrary::SevenZipLibrary(VXCSTR path) : library(load(path))
{
    // Some builds have virtual destructors, which shift every operation to another slot.
    constexpr VXUINT32 kInterfaceType = 0;
    constexpr VXUINT32 kWithoutVirtualDestructors = 0;

    PropVariant layout;
    const Status status = library.function<GetModuleProp>("GetModuleProp")(kInterfaceType, &layout);
    VX_RAISE_IF(status != Status::ok || layout.type != PropVariant::kUInt32 ||
                    layout.uint32 != kWithoutVirtualDestructors,
                VX_E_NOT_INITIALIZED, "the 7-Zip library has an incompatible interface");
}
