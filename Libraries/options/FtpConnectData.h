#pragma once

#include <Arcavel/VXString.h>

class VXXMLElement;

/// Where finished archives are sent by file transfer: the element "ftp_connect".
struct FtpConnectData {
    static constexpr VXUINT32 kDefaultTimeout = 3000;

    FtpConnectData() { reset(); }
    void reset();
    void loadXML(const VXXMLElement& element, VXUINT32 loadFlags);
    void saveXML(VXXMLElement& element) const;

    VXString server;
    VXSimpleSecureString user;
    VXSimpleSecureString password;
    VXSimpleSecureString account;
    VXString remotePath;
    VXUINT32 flags = 0;
    VXUINT32 timeout = 0;
};
