/*
 * Ties the settings, common, FTP, mail and virus scan sections together for reset, XML load and
 * save, and applies the common and command-line settings to archive and item options. The define
 * methods bind option ids to fields in the inherited table, and the string list calls find their
 * list through that table. Warning calls instead pick one of three sets by disposition.
 */
#include "options/CLIOptionData.h"

#include <Arcavel/VXFileWipe.h>

namespace {

constexpr OptionsDocument::Dialect kDialect{.version = "8.1", .resultOfLoadError = VX_E_FAIL};

constexpr const char* kSettingsSection = "brevikc";
constexpr const char* kFtpSection = "ftp_connect";
constexpr const char* kMailSection = "mail_connect";

// Maps 0 to errorWarnings, 1 to promptWarnings and 2 to ignoredWarnings. A pointer to member lets
// const and non-const callers share the lookup. The range check relies on VX_WARN_IGNORE being the
// last index of the array.
WarningSet CLISettings::*warningsOf(VXBYTE disposition)
{
    constexpr WarningSet CLISettings::*kSets[] = {&CLISettings::errorWarnings, &CLISettings::promptWarnings,
                                                  &CLISettings::ignoredWarnings};
    VX_RAISE_IF(disposition > VX_WARN_IGNORE, VX_E_INVALID_PARAMETER);
    return kSets[disposition];
}

VXUINT32 statusOf(bool handled)
{
    return handled ? 0 : VXUINT32{VX_STATUS_NOT_HANDLED};
}

} // namespace

VXPtr<VXCLIOptionData> vxCreateCLIOptionData(VXSession* session)
{
    return CLIOptionData::create(session);
}

VXPtr<CLIOptionData> CLIOptionData::create(VXSession* session)
{
    VX_RAISE_IF(!session, VX_E_INVALID_PARAMETER);
    return vxMake<CLIOptionData>(session);
}

CLIOptionData::CLIOptionData(VXSession* session) : ProgramOptionSet(VX_OPTION_TYPE_CLI, session, kDialect)
{
    // All members exist by now, which matters because the table refers to their fields.
    defineSwitches();
    defineValues();
    defineLists();
    defineLogging();
    defineDelivery();
    defineVirusScan();
    // The number fields start at zero, so this step gives them their real defaults, such as
    // priority 20. markClean follows so that a fresh set does not count as changed.
    reset();
    markClean();
}

void* CLIOptionData::getInterface(VXUINT32 id)
{
    // The cast to the base comes before the conversion to void*, since the list interface may lie
    // at another address than the object itself.
    return id == VX_IID_OPTION_STRING_LIST ? static_cast<VXOptionStringList*>(this)
                                           : ProgramOptionSet::getInterface(id);
}

void CLIOptionData::reset()
{
    m_settings.reset();
    m_common->reset();
    m_ftp.reset();
    m_mail.reset();
    m_virusScan.reset();
}

void CLIOptionData::loadXML(const VXXMLElement* parent, VXUINT32 flags)
{
    // Starting from the defaults means that an absent section leaves its part at default values;
    // with a null parent nothing more happens.
    reset();
    if (!parent)
        return;
    markClean();
    if (const auto section = parent->findElement(kSettingsSection))
        m_settings.loadXML(*section);
    if (const auto section = parent->findElement(CommonOptionData::kElementName))
        m_common->loadXML(*section, flags);
    if (const auto section = parent->findElement(kFtpSection))
        m_ftp.loadXML(*section, flags);
    if (const auto section = parent->findElement(kMailSection))
        m_mail.loadXML(*section, flags);
    if (const auto section = parent->findElement(VirusScanData::kElementName))
        m_virusScan.loadXML(*section);
}

void CLIOptionData::saveXML(VXXMLElement& parent, VXUINT32 flags) const
{
    m_settings.saveXML(*parent.addElement(kSettingsSection, true), flags);
    m_common->saveXML(*parent.addElement(CommonOptionData::kElementName, true), flags);
    m_ftp.saveXML(*parent.addElement(kFtpSection, true));
    m_mail.saveXML(*parent.addElement(kMailSection, true));
    m_virusScan.saveXML(*parent.addElement(VirusScanData::kElementName, true));
}

void CLIOptionData::initOptions(VXArchiveOptions* archive, VXItemOptions* item, VXUINT32 flags)
{
    m_common->setSessionFlags();
    // The common options go first, so the wipe mode, temp path and stream bit set below win over
    // what they put there.
    m_common->initOptions(archive, item, flags);
    if (archive) {
        archive->setFileWipe(static_cast<VX_FILE_WIPE>(m_settings.fileWipe));
        archive->setTempPath(m_settings.tempPath);
    }
    if (item) {
        const bool streams = m_settings.flags & CLISettings::kStream;
        // Changes this one bit and keeps the other flags that the item has by now.
        item->setOptionFlags(withBits(item->getOptionFlags(), VX_ITEM_OPTION_SPECIAL_AS_DATA, streams));
    }
}

void CLIOptionData::getEmbedArchiveTypes(VXUINT32& process, VXUINT32& noProcess)
{
    process = m_settings.embedProcess;
    noProcess = m_settings.embedNoProcess;
}

void CLIOptionData::setEmbedArchiveTypes(VXUINT32 process, VXUINT32 noProcess)
{
    m_settings.embedProcess = process;
    m_settings.embedNoProcess = noProcess;
}

VXCHAR CLIOptionData::getChar(VXUINT16 which)
{
    if (which == VX_CHAR_LIST)
        return m_settings.listChar;
    return which == VX_CHAR_OPTION ? m_settings.optionChar : 0;
}

void CLIOptionData::setChar(VXUINT16 which, VXCHAR character)
{
    if (which == VX_CHAR_LIST)
        m_settings.listChar = character;
    else if (which == VX_CHAR_OPTION)
        m_settings.optionChar = character;
    m_dirty = true;
}

StringList* CLIOptionData::findList(VXUINT32 id) const
{
    // Stays null when the table has no list under the id, which the callers turn into
    // VX_STATUS_NOT_HANDLED.
    StringList* list = nullptr;
    if (const auto* option = m_table.find<StringList*>(id))
        option->read(&list);
    return list;
}

VXUINT32 CLIOptionData::getStringCount(VXUINT32 id, VXUINT32* count)
{
    const StringList* const list = findList(id);
    if (count)
        *count = list ? static_cast<VXUINT32>(list->items().size()) : 0;
    return statusOf(list);
}

VXUINT32 CLIOptionData::getStringItem(VXUINT32 id, VXUINT32 index, VXCSTR* item)
{
    const StringList* const list = findList(id);
    // With two items, index 2 fails this test, and the caller gets a null item and
    // VX_STATUS_NOT_HANDLED.
    const bool exists = list && index < list->items().size();
    if (item)
        *item = exists ? list->items()[index].c_str() : nullptr;
    return statusOf(exists);
}

VXUINT32 CLIOptionData::addStringItem(VXUINT32 id, VXCSTR item)
{
    StringList* const list = item ? findList(id) : nullptr;
    // The set turns dirty only if add reports true, yet the status is 0 whenever the id names a
    // list and the item is not null.
    m_dirty |= list && list->add(item);
    return statusOf(list);
}

VXUINT32 CLIOptionData::removeStringItem(VXUINT32 id, VXCSTR item)
{
    // A null item skips the lookup, so it reports the same status as an unknown id.
    StringList* const list = item ? findList(id) : nullptr;
    m_dirty |= list && list->remove(item);
    return statusOf(list);
}

VXUINT32 CLIOptionData::clearStringList(VXUINT32 id)
{
    StringList* const list = findList(id);
    if (list) {
        list->clear();
        m_dirty = true;
    }
    return statusOf(list);
}

VXBOOL CLIOptionData::getWarning(VXBYTE disposition, VXUINT32 warning) const
{
    return (m_settings.*warningsOf(disposition)).contains(warning);
}

void CLIOptionData::setWarning(VXBYTE disposition, VXUINT32 warning, VXBOOL on)
{
    (m_settings.*warningsOf(disposition)).set(warning, on);
}

VXUINT32 CLIOptionData::getWarningText(VXBYTE disposition, VXString& text) const
{
    const WarningSet& warnings = m_settings.*warningsOf(disposition);
    text = VXString(warnings.toText());
    return warnings.count();
}

void CLIOptionData::setWarningText(VXBYTE disposition, VXCSTR text)
{
    (m_settings.*warningsOf(disposition)).applyText(vxView(text));
}

void CLIOptionData::clearWarnings(VXBYTE disposition)
{
    m_settings.*warningsOf(disposition) = {};
}
