#pragma once

#include <Arcavel/VXItemFilter.h>
#include <Arcavel/VXOptionData.h>
#include <Arcavel/VXXML.h>

/// A named item filter and what it selects for: the element "filter".
struct ItemFilterData {
    static ItemFilterData loadXML(VXXMLElement* source);
    /// Of the date limits, only those on the modify date are written.
    void saveXML(VXXMLElement& target) const;

    VXItemFilterPtr filter;
    VXUINT32 type = VX_FILTER_TYPE_COMPRESS;
    VXXMLElementPtr element = nullptr; ///< Its place in the document, if it has one.
};
