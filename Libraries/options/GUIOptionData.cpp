#include "options/GUIOptionData.h"

#include "options/FieldTable.h"
#include "options/FileWipeNames.h"

#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXItemOptions.h>

#include <utility>

namespace {

constexpr OptionsDocument::Dialect kDialect{.version = "7.0", .resultOfLoadError = VX_E_UNKNOWN_EXCEPTION};

constexpr const char* kSettingsSection = "brevikw";
constexpr const char* kOfficeSection = "office";

constexpr NAME_CODE kTempDeleteNames[] = {{"prompt", 0}, {"require", 1}, {"noprompt", 2}};

/// The VX_INIT_OPTIONS bit of an operation on a mail attachment.
constexpr VXUINT32 kInitMailAttachment = 0x4;
constexpr VXUINT32 kMailEncrypted = 0x10;
constexpr VXUINT32 kMailSigned = 0x20;

} // namespace

void GUISettings::tieOfficeFlags()
{
    if (officeFlags & kOfficeKinds)
        officeFlags |= kOfficeAny;
    else if (officeFlags & kOfficeAny)
        officeFlags |= kOfficeKinds;
}

struct GUIOptionData::Layout {
    template <std::size_t Type>
    static constexpr Accessors kPath{
        [](const GUISettings& settings) { return settings.paths[Type]; },
        [](GUISettings& settings, VXString path) { settings.paths[Type] = std::move(path); }};
    template <std::size_t Type>
    static constexpr Accessors kPathMode{
        [](const GUISettings& settings) -> VXUINT64 { return settings.pathModes[Type]; },
        [](GUISettings& settings, VXUINT64 mode) { settings.pathModes[Type] = static_cast<VXUINT32>(mode); }};

    static constexpr FieldTable kSettings{
        Field("file_wipe", &GUISettings::fileWipe, codec::Keyword{kFileWipeNames}),
        Field("flags", &GUISettings::flags, codec::kHex, GUISettings::kDefaultFlags),
        Field("mru", &GUISettings::recentLength, codec::Number{.base = 10, .mask = 0xFFFF},
              GUISettings::kDefaultRecentLength),
        Field("showlog", &GUISettings::showLog, codec::Number{.base = 10, .mask = 0xFFFF}),
        Field("temp_delete", &GUISettings::tempDelete, codec::Keyword{kTempDeleteNames}),
        Field("cert_expire_threshold", &GUISettings::expiryThresholds, codec::kUtf8,
              GUISettings::kDefaultExpiryThresholds),
        Field("temp_path", &GUISettings::tempPath, codec::kUtf8),
        Field("add_path_mode", kPathMode<VX_PATH_ADD>, codec::kDecimal, GUISettings::kDefaultFolderMode),
        Field("add_path", kPath<VX_PATH_ADD>, codec::kUtf8),
        Field("open_path_mode", kPathMode<VX_PATH_OPEN>, codec::kDecimal, GUISettings::kDefaultFolderMode),
        Field("open_path", kPath<VX_PATH_OPEN>, codec::kUtf8),
        Field("extract_path_mode", kPathMode<VX_PATH_EXTRACT>, codec::kDecimal, GUISettings::kDefaultFolderMode),
        Field("extract_path", kPath<VX_PATH_EXTRACT>, codec::kUtf8),
        Field("save_path_mode", kPathMode<VX_PATH_SAVE>, codec::kDecimal, GUISettings::kDefaultFolderMode),
        Field("save_path", kPath<VX_PATH_SAVE>, codec::kUtf8),
        Field("save_secure_path_mode", kPathMode<VX_PATH_SECURE_SAVE>, codec::kDecimal,
              GUISettings::kDefaultFolderMode),
        Field("save_secure_path", kPath<VX_PATH_SECURE_SAVE>, codec::kUtf8),
    };

    static constexpr FieldTable kOffice{
        Field("flags", &GUISettings::officeFlags, codec::kDecimal, GUISettings::kDefaultOfficeFlags),
        Field("open_filter", &GUISettings::officeFilter, codec::kUtf8, GUISettings::kDefaultOfficeFilter),
    };
};

VXPtr<VXGUIOptionData> vxCreateGUIOptionData(VXSession* session)
{
    return GUIOptionData::create(session);
}

VXPtr<GUIOptionData> GUIOptionData::create(VXSession* session)
{
    VX_RAISE_IF(!session, VX_E_INVALID_PARAMETER);
    return vxMake<GUIOptionData>(session);
}

GUIOptionData::GUIOptionData(VXSession* session) : ProgramOptionSet(VX_OPTION_TYPE_GUI, session, kDialect)
{
    defineFlags();
    defineValues();
    defineTexts();
    defineMailAttachment();
    defineVirusScan();
    reset();
    markClean();
    m_mailAttach->setDirty(false);
    m_view->setDirty(false);
}

void* GUIOptionData::getInterface(VXUINT32 id)
{
    switch (id) {
    case VX_IID_VIEW_OPTION_DATA:
        return m_view->getInterface(id);
    case VX_IID_MAIL_ATTACH_DATA:
    case VX_IID_MAIL_ATTACH_DATA2:
        return m_mailAttach->getInterface(id);
    default:
        return ProgramOptionSet::getInterface(id);
    }
}

void GUIOptionData::reset()
{
    Layout::kSettings.reset(m_settings);
    Layout::kOffice.reset(m_settings);
    m_common->reset();
    m_mailAttach->reset();
    m_view->reset();
    m_virusScan.reset();
}

void GUIOptionData::loadXML(const VXXMLElement* parent, VXUINT32 flags)
{
    reset();
    if (!parent)
        return;
    if (const auto section = parent->findElement(kSettingsSection))
        Layout::kSettings.load(m_settings, *section, {.flags = flags});
    if (const auto section = parent->findElement(CommonOptionData::kElementName))
        m_common->loadXML(*section, flags);
    if (const auto section = parent->findElement(MailAttachData::kElementName))
        m_mailAttach->loadXML(*section);
    if (const auto section = parent->findElement(kOfficeSection)) {
        Layout::kOffice.load(m_settings, *section, {.flags = flags});
        m_settings.tieOfficeFlags();
    }
    if (const auto section = parent->findElement(ViewOptionData::kElementName))
        m_view->loadXML(*section);
    if (const auto section = parent->findElement(VirusScanData::kElementName))
        m_virusScan.loadXML(*section);
    markClean();
}

void GUIOptionData::saveXML(VXXMLElement& parent, VXUINT32 flags) const
{
    Layout::kSettings.save(m_settings, *parent.addElement(kSettingsSection, true));
    m_common->saveXML(*parent.addElement(CommonOptionData::kElementName, true), flags);
    m_mailAttach->saveXML(*parent.addElement(MailAttachData::kElementName, true));
    Layout::kOffice.save(m_settings, *parent.addElement(kOfficeSection, true));
    m_view->saveXML(*parent.addElement(ViewOptionData::kElementName, true));
    m_virusScan.saveXML(*parent.addElement(VirusScanData::kElementName, true));
}

void GUIOptionData::initOptions(VXArchiveOptions* archive, VXItemOptions* item, VXUINT32 flags)
{
    const VXUINT32 mailFlags = m_mailAttach->getFlags();
    const bool forMail = flags & kInitMailAttachment;
    if (forMail) {
        flags = withBits(flags, VX_INIT_ENCRYPT, (flags & VX_INIT_ENCRYPT) || (mailFlags & kMailEncrypted));
        flags = withBits(flags, VX_INIT_SIGN, (flags & VX_INIT_SIGN) || (mailFlags & kMailSigned));
    }
    m_common->setSessionFlags();
    m_common->initOptions(archive, item, flags);
    if (archive) {
        archive->setFileWipe(static_cast<VX_FILE_WIPE>(m_settings.fileWipe));
        archive->setTempPath(m_settings.tempPath);
        archive->setFlags(
            withBits(archive->getFlags(), VX_ARCHIVE_OPTION_NO_SHARE, m_settings.flags & GUISettings::kNoShare));
    }
    if ((flags & VX_INIT_CREATE) && item && m_policy && (m_policy->getLockFlags() & VX_LOCK_COMPRESS_PROFILE))
        item->setOptionFlags(item->getOptionFlags() | VX_ITEM_OPTION_WRITE_ONCE);
    if (!forMail)
        return;
    if (!(mailFlags & kMailEncrypted)) {
        if (auto* directory = vx_qi<VXArchiveOptionsCD>(archive)) {
            directory->setEncryptMethod(VX_ENCRYPT_METHOD_NONE, 0, 0);
            directory->setCompressMethodID(VX_COMPRESS_METHOD_STORE, 0, 0);
        }
        if (item)
            item->setEncryptMethod(VX_ENCRYPT_METHOD_NONE, 0, 0);
    }
    if (!(mailFlags & kMailSigned)) {
        if (archive)
            archive->setAuthMethod(0);
        if (item)
            item->setAuthMethod(0);
    }
}

VXUINT32 GUIOptionData::setStatus(VXUINT32 id, VXUINT32 set, VXUINT32 clear)
{
    const VXUINT32 status = ProgramOptionSet::setStatus(id, set, clear);
    if (m_policy && !(status & VX_STATUS_NOT_HANDLED))
        m_policy->setLockStatus(id, set, clear);
    return status;
}

VXUINT32 GUIOptionData::getPathMode(VXUINT32 type) const
{
    return GUISettings::hasFolder(type) ? m_settings.pathModes[type] : GUISettings::kDefaultFolderMode;
}

void GUIOptionData::setPathMode(VXUINT32 type, VXUINT32 mode)
{
    VX_RAISE_IF(!GUISettings::hasFolder(type), VX_E_INVALID_PARAMETER);
    m_settings.pathModes[type] = mode;
    m_dirty = true;
}

VXCSTR GUIOptionData::getPath(VXUINT32 type) const
{
    return GUISettings::hasFolder(type) ? m_settings.paths[type].str() : nullptr;
}

void GUIOptionData::setPath(VXUINT32 type, VXCSTR path)
{
    VX_RAISE_IF(!GUISettings::hasFolder(type), VX_E_INVALID_PARAMETER);
    assignText(m_settings.paths[type], path);
    m_dirty = true;
}
