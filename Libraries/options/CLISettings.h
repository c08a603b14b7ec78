/*
 * Holds the command-line archiver's own settings as plain fields, which the option table edits
 * directly and the XML tables in CLISettings.cpp reset, load and save. A new field needs a row
 * there to be reset and stored, and one in CLIOptionTable.cpp if callers are to reach it by id.
 */
#pragma once

#include "options/StringList.h"
#include "options/WarningSet.h"

#include <Arcavel/VXOptionIds.h>

class VXXMLElement;

/// The settings that only the command-line archiver has: the element "brevikc".
struct CLISettings {
    // Saved together as one hexadecimal number, so the values must stay fixed; a new switch can
    // take the next free bit, 0x2000.
    enum Flags : VXUINT32 {
        kEncode = 0x1,
        kLocale = 0x2,
        kNoArchiveExtension = 0x4,
        kEmbedded = 0x8,
        kNoFix = 0x10,
        kWarningsPrompt = 0x20,
        kHeader = 0x40,
        kMoveArchive = 0x80,
        kWarningsAreErrors = 0x100,
        kSubstitution = 0x200,
        kAskPassphrase = 0x400,
        kStream = 0x800,
        kWarningsIgnored = 0x1000,
    };

    static constexpr VXUINT32 kDefaultPriority = 20;
    static constexpr VXUINT32 kDefaultTimeout = 30;
    static constexpr VXUINT32 kDefaultSnmpPort = 162;
    static constexpr VXCSTR kDefaultSnmpCommunity = L"tarnel";

    /// The name of the audit log stays.
    void reset();
    void loadXML(const VXXMLElement& element);
    /// With VX_OPTIONS_POLICY in `saveFlags`, writes only what a policy can lock.
    void saveXML(VXXMLElement& element, VXUINT32 saveFlags) const;

    // The zeros are just start values until reset puts in the real defaults, for example 20 for
    // priority.
    VXUINT32 flags = 0;
    VXUINT32 fileWipe = 0;
    VXUINT32 commentMask = 0;
    VXUINT32 displayMask = 0;
    VXUINT32 embedProcess = 0;
    VXUINT32 embedNoProcess = 0;
    VXUINT32 encodeType = 0;
    VXUINT32 more = 0;
    VXUINT32 priority = 0;
    VXUINT32 sort = 0;
    VXUINT32 timeout = 0;
    VXUINT32 view = 0;
    VXString header;
    VXString owner;
    VXString tempPath;
    VXCHAR listChar = 0;
    VXCHAR optionChar = 0;

    VXUINT32 logTargets = 0;
    VXUINT32 errorLogTargets = 0;
    VXUINT32 logFlags = 0;
    VXUINT32 snmpPort = 0;
    VXString logFile;
    VXString errorLogFile;
    VXString auditLogFile;
    VXString snmpHost;
    VXString snmpCommunity;

    WarningSet errorWarnings;
    WarningSet promptWarnings;
    WarningSet ignoredWarnings;

    StringList recipients;
    StringList pgpRecipients;
    StringList verifySigners;
    StringList pgpVerifySigners;
    // Limited to one entry by Capacity::Single, unlike the other lists here.
    StringList addSponsor{StringList::Matching::IgnoreCase, StringList::Capacity::Single};
    StringList extractSponsors{StringList::Matching::IgnoreCase};
};
