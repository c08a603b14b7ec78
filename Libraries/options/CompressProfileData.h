#pragma once

#include <Arcavel/VXCompressProfile.h>
#include <Arcavel/VXXML.h>

class VXCommonOptionData;

/// A named compression profile: the element "compress_profile". Its rules refer to item filters by name.
struct CompressProfileData {
    /// A rule whose filter `options` does not list is dropped.
    static CompressProfileData loadXML(VXXMLElement* source, VXCommonOptionData& options);
    void saveXML(VXXMLElement& target) const;

    VXPtr<VXCompressProfile> profile;
    VXXMLElementPtr element = nullptr; ///< Its place in the document, if it has one.
};
