#pragma once

#include <Arcavel/VXString.h>

class VXXMLElement;

/// The outside program that scans each file: the element "virus_scan".
struct VirusScanData {
    enum Flags : VXUINT32 {
        kEnabled = 0x1,
        kGuiSwitch = 0x2,
    };

    static constexpr const char* kElementName = "virus_scan";

    void reset();
    void loadXML(const VXXMLElement& element);
    void saveXML(VXXMLElement& element) const;

    VXUINT32 flags = 0;
    VXString program;
    VXString arguments;
    VXString description;
};
