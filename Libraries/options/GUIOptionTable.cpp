// Which id reaches which field of the graphical program's option set, with its default and its status rules.

#include "options/GUIOptionData.h"

namespace {

struct FlagRow {
    VXUINT32 id;
    VXUINT32 bit;
    bool onByDefault;
};

constexpr FlagRow kFlags[] = {
    {86, 0x1, true},         {88, 0x100, true},    {89, 0x200, false},
    {90, 0x400, false},      {91, 0x800, false},   {92, 0x1000, false},
    {93, 0x2000, true},      {94, 0x4000, false},  {95, 0x8000, false},
    {96, 0x10000, false},    {97, 0x20000, false}, {VX_GUI_OPT_NO_SHARE, GUISettings::kNoShare, false},
    {177, 0x1000000, false},
};

/// These read as 1 while their bit is clear.
constexpr FlagRow kInvertedFlags[] = {{137, 0x4, true}, {VX_GUI_OPT_EXPIRY_WARNINGS, 0x40000, true}, {143, 0x8, true}};

struct MailBitRow {
    VXUINT32 id;
    VXUINT32 bit;
    bool inverted;
};

constexpr MailBitRow kMailBits[] = {
    {164, 0x8, false},   {165, 0x1, false},    {166, 0x200, true}, {167, 0x10, false},
    {168, 0x100, false}, {169, 0x1000, false}, {170, 0x4, false},  {171, 0x80, false},
    {172, 0x20, false},  {173, 0x2, false},    {174, 0x40, false},
};

constexpr VXUINT32 kSixteenBits = 0xFFFF;

/// A text whose default is a fixed text: it reads as that very constant while it is equal, so that the row can
/// report its default.
void defineText(OptionTable& table, VXUINT32 id, VXString& field, VXCSTR initial)
{
    const auto read = [&field, initial] { return field == VXString(initial) ? initial : field.str(); };
    const auto write = [&field](VXCSTR value) { assignText(field, value); };
    table.add<VXCSTR>(id, read, write).defaultsTo(initial);
}

} // namespace

void GUIOptionData::defineFlags()
{
    for (const FlagRow& row : kFlags)
        m_table.flag(row.id, {m_settings.flags, row.bit}).defaultsTo(row.onByDefault);
    for (const FlagRow& row : kInvertedFlags) {
        const FlagBits bits(m_settings.flags, row.bit);
        m_table
            .add<VXUINT32>(
                row.id, [bits] { return !bits.isSet(); }, [bits](VXUINT32 value) { bits.set(!value); })
            .onWhenSet()
            .defaultsTo(true);
    }
}

void GUIOptionData::defineValues()
{
    m_table.number(VX_GUI_OPT_TEMP_DELETE, m_settings.tempDelete, kSixteenBits).defaultsTo(0);
    m_table.number(VX_GUI_OPT_RECENT_LENGTH, m_settings.recentLength, kSixteenBits)
        .defaultsTo(GUISettings::kDefaultRecentLength);
    m_table.number(VX_GUI_OPT_SHOW_LOG, m_settings.showLog, kSixteenBits).defaultsTo(0);
    m_table.number(VX_OPT_FILE_WIPE, m_settings.fileWipe).defaultsTo(0);
    m_table.number(VX_GUI_OPT_OFFICE_FLAGS, m_settings.officeFlags)
        .defaultsTo(GUISettings::kDefaultOfficeFlags)
        .writtenBy([this](VXUINT32 flags) {
            m_settings.officeFlags = withBits(flags, GUISettings::kOfficeAny, flags & GUISettings::kOfficeKinds);
        });
}

void GUIOptionData::defineTexts()
{
    m_table.text(VX_OPT_TEMP_PATH, m_settings.tempPath).defaultsTo(nullptr);
    defineText(m_table, VX_GUI_OPT_EXPIRY_THRESHOLDS, m_settings.expiryThresholds,
               GUISettings::kDefaultExpiryThresholds);
    // The office filter is in effect while office files are opened; it never reports its default.
    m_table.text(VX_GUI_OPT_OFFICE_FILTER, m_settings.officeFilter)
        .restoresTo(GUISettings::kDefaultOfficeFilter)
        .onWhile({m_settings.officeFlags, GUISettings::kOfficeOpen});
}

void GUIOptionData::defineMailAttachment()
{
    MailAttachData& mail = *m_mailAttach;
    m_table
        .add<VXUINT32>(
            VX_GUI_OPT_MAIL_FLAGS, [&mail] { return mail.getFlags(); },
            [&mail](VXUINT32 flags) { mail.setFlags(flags); })
        .defaultsTo(MailAttachData::kDefaultPattern);
    for (const MailBitRow& row : kMailBits) {
        const bool initial = ((MailAttachData::kDefaultPattern & row.bit) != 0) != row.inverted;
        m_table
            .add<VXUINT32>(
                row.id, [&mail, row] { return mail.isFlagSet(row.bit) != row.inverted; },
                [&mail, row](VXUINT32 value) { mail.setFlag(row.bit, (value != 0) != row.inverted); })
            .reportsDefaultAt(initial)
            .statusAppliedBy([&mail, row](VXUINT32 set, VXUINT32 clear) {
                if (clear & VX_STATUS_ON)
                    mail.setFlag(row.bit, false);
                if (set & VX_STATUS_ON)
                    mail.setFlag(row.bit, true);
                if (set & VX_STATUS_DEFAULT)
                    mail.setFlagDefault(row.bit);
            });
    }
    m_table
        .add<VXUINT64>(
            VX_GUI_OPT_MAIL_MIN_SIZE, [&mail] { return mail.getMinSize(); },
            [&mail](VXUINT64 size) { mail.setMinSize(size); })
        .defaultsTo(0);

    struct FilterRow {
        VXUINT32 id;
        VXUINT32 kind;
    };
    for (const FilterRow row : {FilterRow{VX_GUI_OPT_MAIL_COMPRESS_PATTERN, MailAttachData::VX_MAIL_COMPRESS_PATTERNS},
                                FilterRow{VX_GUI_OPT_MAIL_COMPRESS_DOMAINS, MailAttachData::VX_MAIL_COMPRESS_DOMAINS},
                                FilterRow{VX_GUI_OPT_MAIL_SKIP_DOMAINS, MailAttachData::VX_MAIL_SKIP_DOMAINS}}) {
        const auto read = [&mail, row]() -> VXCSTR {
            const VXCSTR text = mail.getFilter(row.kind);
            return text && *text ? text : nullptr;
        };
        m_table.add<VXCSTR>(row.id, read, [&mail, row](VXCSTR text) { mail.setFilter(row.kind, text); })
            .defaultsTo(nullptr);
    }
    const auto readSkip = [&mail] {
        return VXString(mail.getSkipPattern()) == VXString(MailAttachData::kDefaultSkipPattern)
                   ? MailAttachData::kDefaultSkipPattern
                   : mail.getSkipPattern();
    };
    m_table.add<VXCSTR>(VX_GUI_OPT_MAIL_SKIP_PATTERN, readSkip, [&mail](VXCSTR text) { mail.setSkipPattern(text); })
        .defaultsTo(MailAttachData::kDefaultSkipPattern);
    const auto readExtension = [&mail] {
        return mail.extension() == VXString(MailAttachData::kDefaultExtension) ? MailAttachData::kDefaultExtension
                                                                               : mail.extension().str();
    };
    m_table.add<VXCSTR>(VX_GUI_OPT_MAIL_EXTENSION, readExtension, [&mail](VXCSTR text) { mail.setExtension(text); })
        .defaultsTo(MailAttachData::kDefaultExtension);
    const auto readName = [&mail] {
        return mail.name() == VXString(MailAttachData::kDefaultName) ? MailAttachData::kDefaultName : mail.name().str();
    };
    m_table.add<VXCSTR>(VX_GUI_OPT_MAIL_NAME, readName, [&mail](VXCSTR text) { mail.setName(text); })
        .defaultsTo(MailAttachData::kDefaultName);
}

void GUIOptionData::defineVirusScan()
{
    // The graphical program gives out no scanner: its texts read as unset, though they are kept and saved.
    const FlagBits scanning(m_virusScan.flags, VirusScanData::kEnabled);
    const auto hidden = [] { return static_cast<VXCSTR>(nullptr); };
    m_table
        .add<VXCSTR>(VX_OPT_SCAN_PROGRAM, hidden,
                     [this, scanning](VXCSTR program) {
                         if (!program)
                             scanning.set(false);
                         assignText(m_virusScan.program, program);
                     })
        .defaultsTo(nullptr)
        .statusAppliedBy([this, scanning](VXUINT32 set, VXUINT32 clear) {
            if (clear & VX_STATUS_ON)
                scanning.set(false);
            if (set & VX_STATUS_ON)
                scanning.set(true);
            if (set & VX_STATUS_DEFAULT) {
                m_virusScan.program.empty();
                scanning.set(false);
            }
        });
    m_table.add<VXCSTR>(VX_OPT_SCAN_ARGUMENTS, hidden, [this](VXCSTR text) { assignText(m_virusScan.arguments, text); })
        .defaultsTo(nullptr);
    m_table
        .add<VXCSTR>(VX_OPT_SCAN_DESCRIPTION, hidden,
                     [this](VXCSTR text) { assignText(m_virusScan.description, text); })
        .defaultsTo(nullptr);
    m_table.flag(VX_OPT_SCAN_SWITCH, {m_virusScan.flags, VirusScanData::kGuiSwitch}).defaultsTo(false);
}
