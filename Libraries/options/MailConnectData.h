#pragma once

#include "options/StringList.h"

class VXXMLElement;

/// How finished archives are mailed: the element "mail_connect".
struct MailConnectData {
    void reset();
    void loadXML(const VXXMLElement& element, VXUINT32 loadFlags);
    void saveXML(VXXMLElement& element) const;

    VXString server;
    VXSimpleSecureString user;
    VXSimpleSecureString password;
    StringList to;
    StringList cc;
    StringList bcc;
    VXString from;
    VXString replyTo;
    VXString subject;
    VXString body;
    VXUINT32 flags = 0;
};
