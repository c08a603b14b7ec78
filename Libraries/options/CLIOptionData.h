/*
 * Declares the command-line option set, which adds its own settings and FTP, mail and virus scan
 * data to what ProgramOptionSet holds. Numbers, texts and switches are bound by id in the base
 * class's table, while string lists, warnings, the two special characters and the embedded archive
 * types have calls of their own.
 */
#pragma once

#include "options/CLISettings.h"
#include "options/FtpConnectData.h"
#include "options/MailConnectData.h"
#include "options/ProgramOptionSet.h"
#include "options/VirusScanData.h"

#include <Arcavel/VXCLIOptionData.h>

/// The option set of the command-line archiver.
class CLIOptionData final
    : public ProgramOptionSet<VXInterface<CLIOptionData, VX_IID_CLI_OPTION_DATA_IMPL, VXCLIOptionData, VXCLIWarnData>> {
public:
    static VXPtr<CLIOptionData> create(VXSession* session);
    explicit CLIOptionData(VXSession* session);

    void* getInterface(VXUINT32 id) override;
    void reset() override;
    void loadXML(const VXXMLElement* parent, VXUINT32 flags) override;
    void saveXML(VXXMLElement& parent, VXUINT32 flags) const override;
    void initOptions(VXArchiveOptions* archive, VXItemOptions* item, VXUINT32 flags) override;

    void getEmbedArchiveTypes(VXUINT32& process, VXUINT32& noProcess) override;
    void setEmbedArchiveTypes(VXUINT32 process, VXUINT32 noProcess) override;
    VXCHAR getChar(VXUINT16 which) override;
    void setChar(VXUINT16 which, VXCHAR character) override;

    // The list calls return 0 when handled and VX_STATUS_NOT_HANDLED for an id that is no list, a
    // null item or an index past the end.
    VXUINT32 getStringCount(VXUINT32 id, VXUINT32* count) override;
    VXUINT32 getStringItem(VXUINT32 id, VXUINT32 index, VXCSTR* item) override;
    VXUINT32 addStringItem(VXUINT32 id, VXCSTR item) override;
    VXUINT32 removeStringItem(VXUINT32 id, VXCSTR item) override;
    VXUINT32 clearStringList(VXUINT32 id) override;

    VXBOOL getWarning(VXBYTE disposition, VXUINT32 warning) const override;
    void setWarning(VXBYTE disposition, VXUINT32 warning, VXBOOL on) override;
    VXUINT32 getWarningText(VXBYTE disposition, VXString& text) const override;
    void setWarningText(VXBYTE disposition, VXCSTR text) override;
    void clearWarnings(VXBYTE disposition) override;

private:
    // CLIOptionTable.cpp
    void defineSwitches();
    void defineValues();
    void defineLists();
    void defineLogging();
    void defineDelivery();
    void defineVirusScan();

    /// Null for an id that is no list.
    StringList* findList(VXUINT32 id) const;

    // The option table refers to fields inside these four members, so they must stay at a fixed
    // address as long as the table is used.
    CLISettings m_settings;
    FtpConnectData m_ftp;
    MailConnectData m_mail;
    VirusScanData m_virusScan;
};
