#pragma once

#include "options/MailAttachData.h"
#include "options/ProgramOptionSet.h"
#include "options/ViewOptionData.h"
#include "options/VirusScanData.h"

#include <Arcavel/VXGUIOptionData.h>

#include <array>

/// The settings of the graphical program that are its own: the section "brevikw", and "office".
struct GUISettings {
    enum Flags : VXUINT32 {
        kNoShare = 0x10, ///< Archives are opened without sharing.
    };
    enum OfficeFlags : VXUINT32 {
        kOfficeOpen = 0x1,
        kOfficeAny = 0x2, ///< Set exactly when one of the three below is.
        kOfficeKinds = 0x20 | 0x40 | 0x80,
    };

    static constexpr VXUINT32 kDefaultFlags = 0x2101;
    static constexpr VXUINT32 kDefaultRecentLength = 10;
    static constexpr VXUINT32 kDefaultFolderMode = 2;
    static constexpr VXUINT32 kDefaultOfficeFlags = 0xEB;
    static constexpr VXCHAR kDefaultExpiryThresholds[] = L"15,7,1";
    static constexpr VXCHAR kDefaultOfficeFilter[] = L"*.doc;*.xls;*.ppt;*.docx;*.xlsx;*.pptx;*.txt;*.csv";
    /// One more than the largest VX_PATH_TYPE.
    static constexpr std::size_t kPathTypes = VX_PATH_SECURE_SAVE + 1;

    static bool hasFolder(VXUINT32 type) { return type < kPathTypes && type != VX_PATH_SAVE + 1; }
    /// Sets bit 0x2 when one of the office kinds is set, and all kinds when only bit 0x2 is.
    void tieOfficeFlags();

    VXUINT32 showLog = 0;
    VXString expiryThresholds;
    VXUINT32 flags = 0;
    VXUINT32 fileWipe = 0;
    VXUINT32 recentLength = 0;
    VXUINT32 tempDelete = 0;
    VXString tempPath;
    std::array<VXString, kPathTypes> paths;
    std::array<VXUINT32, kPathTypes> pathModes{};
    VXUINT32 officeFlags = 0;
    VXString officeFilter;
};

/// The option set of the graphical archiver. Within this system only a policy for that program creates one.
class GUIOptionData final
    : public ProgramOptionSet<VXInterface<GUIOptionData, VX_IID_GUI_OPTION_DATA_IMPL, VXGUIOptionData>> {
public:
    static VXPtr<GUIOptionData> create(VXSession* session);
    explicit GUIOptionData(VXSession* session);

    void* getInterface(VXUINT32 id) override;
    void reset() override;
    void loadXML(const VXXMLElement* parent, VXUINT32 flags) override;
    void saveXML(VXXMLElement& parent, VXUINT32 flags) const override;
    void initOptions(VXArchiveOptions* archive, VXItemOptions* item, VXUINT32 flags) override;

    // The policy's lock status joins every value reported, and status changes reach the policy.
    VXUINT32 getInt32(VXUINT32 id, VXUINT32* value) override
    {
        return locked(id, ProgramOptionSet::getInt32(id, value));
    }
    VXUINT32 getInt64(VXUINT32 id, VXUINT64* value) override
    {
        return locked(id, ProgramOptionSet::getInt64(id, value));
    }
    VXUINT32 getString(VXUINT32 id, VXCSTR* value) override
    {
        return locked(id, ProgramOptionSet::getString(id, value));
    }
    VXUINT32 setStatus(VXUINT32 id, VXUINT32 set, VXUINT32 clear) override;
    /// Leaves this set's own changed mark alone: the records that take 64-bit values keep their own.
    VXUINT32 setInt64(VXUINT32 id, VXUINT64 value) override
    {
        const bool dirty = m_dirty;
        const VXUINT32 status = ProgramOptionSet::setInt64(id, value);
        m_dirty = dirty;
        return status;
    }

    VXUINT32 getPathMode(VXUINT32 type) const override;
    void setPathMode(VXUINT32 type, VXUINT32 mode) override;
    VXCSTR getPath(VXUINT32 type) const override;
    void setPath(VXUINT32 type, VXCSTR path) override;

    VXBOOL isDirty() override { return ProgramOptionSet::isDirty() || m_mailAttach->isDirty() || m_view->isDirty(); }

private:
    struct Layout;

    // GUIOptionTable.cpp
    void defineFlags();
    void defineValues();
    void defineTexts();
    void defineMailAttachment();
    void defineVirusScan();

    VXUINT32 locked(VXUINT32 id, VXUINT32 status) const
    {
        return m_policy && !(status & VX_STATUS_NOT_HANDLED) ? status | m_policy->getLockStatus(id) : status;
    }

    GUISettings m_settings;
    VXPtr<MailAttachData> m_mailAttach = MailAttachData::create();
    VXPtr<ViewOptionData> m_view = ViewOptionData::create();
    VirusScanData m_virusScan;
};
