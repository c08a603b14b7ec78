#pragma once

#include <Arcavel/VXObject.h>

/// A string with a reference count, for maps and interfaces that hold objects.
class VXStringObject final : public VXInterface<VXStringObject, VX_IID_STRING_OBJECT>, public VXString {
public:
    static VXPtr<VXStringObject> create(VXCSTR text = nullptr) { return vxMake<VXStringObject>(text); }
    explicit VXStringObject(VXCSTR text) : VXString(text) {}

    VXString& data() noexcept { return *this; }
};
