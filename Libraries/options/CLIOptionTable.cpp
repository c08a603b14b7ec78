// Which id reaches which field of the command-line option set, with its default and its status rules.

#include "options/CLIOptionData.h"

#include <Arcavel/VXArchiveType.h>

namespace {

using Settings = CLISettings;

// One on/off option and its bit in CLISettings::flags. kEncode and kHeader have no row, since they
// follow the encode and header options in defineValues.
struct SwitchRow {
    VXUINT32 id;
    VXUINT32 bit;
    bool onByDefault = false;
};

constexpr SwitchRow kSwitches[] = {
    {VX_OPT_LOCALE, Settings::kLocale, true},
    {VX_OPT_NO_ARCHIVE_EXTENSION, Settings::kNoArchiveExtension},
    {VX_OPT_EMBEDDED, Settings::kEmbedded},
    {VX_OPT_NO_FIX, Settings::kNoFix},
    {VX_OPT_WARNINGS_ARE_ERRORS, Settings::kWarningsAreErrors},
    {VX_OPT_WARNINGS_PROMPT, Settings::kWarningsPrompt},
    {VX_OPT_WARNINGS_IGNORED, Settings::kWarningsIgnored},
    {VX_OPT_MOVE_ARCHIVE, Settings::kMoveArchive},
    {VX_OPT_SUBSTITUTION, Settings::kSubstitution},
    {VX_OPT_ASK_PASSPHRASE, Settings::kAskPassphrase},
    {VX_OPT_STREAM, Settings::kStream},
};

/// The name of a log file, which makes the file one of the `targets` while it is set.
void defineLogFile(OptionTable& table, VXUINT32 id, VXString& name, VXUINT32& targets)
{
    // The writer keeps references to both fields, so they must outlive the table.
    table.text(id, name).defaultsTo(nullptr).onWhenSet().writtenBy([&name, &targets](VXCSTR value) {
        // With targets at VX_LOG_TARGET_STDOUT, a name gives STDOUT plus FILE, and null gives
        // STDOUT alone again. CLISettings::loadXML restores the same link after a load.
        targets = withBits(targets, VX_LOG_TARGET_FILE, value != nullptr);
        assignText(name, value);
    });
}

} // namespace

void CLIOptionData::defineSwitches()
{
    // Every row works on the same flags word, so two rows with one bit would switch each other.
    for (const SwitchRow& row : kSwitches)
        m_table.flag(row.id, {m_settings.flags, row.bit}).defaultsTo(row.onByDefault);
}

void CLIOptionData::defineValues()
{
    // A default given here has to agree with the one in the field tables of CLISettings.cpp, for
    // instance priority 20 and timeout 30. Otherwise a freshly reset set would hold values that
    // differ from this table's defaults.
    m_table.number(VX_OPT_COMMENT_MASK, m_settings.commentMask).defaultsTo(0);
    m_table.number(VX_OPT_DISPLAY_MASK, m_settings.displayMask).defaultsTo(VX_DEFAULT_DISPLAY_MASK);
    m_table.number(VX_OPT_MORE, m_settings.more).defaultsTo(0);
    m_table.number(VX_OPT_PRIORITY, m_settings.priority).defaultsTo(Settings::kDefaultPriority);
    m_table.number(VX_OPT_SORT, m_settings.sort).defaultsTo(0);
    m_table.number(VX_OPT_VIEW, m_settings.view).defaultsTo(VX_VIEW_NORMAL);
    m_table.number(VX_OPT_FILE_WIPE, m_settings.fileWipe).defaultsTo(VX_FILE_WIPE_NONE);
    m_table.number(VX_OPT_TIMEOUT, m_settings.timeout).defaultsTo(Settings::kDefaultTimeout);
    m_table.text(VX_OPT_TEMP_PATH, m_settings.tempPath);
    m_table.text(VX_OPT_OWNER, m_settings.owner);
    // The on/off state sits in the kHeader bit rather than in the text, and the two are saved as
    // separate fields, flags and header.
    m_table.text(VX_OPT_HEADER, m_settings.header).switchedBy({m_settings.flags, Settings::kHeader});

    // Refers to the flags word rather than holding a copy of it, so the object captured by the
    // lambda below still clears the real bit.
    const FlagBits encoding(m_settings.flags, Settings::kEncode);
    m_table.number(VX_OPT_ENCODE, m_settings.encodeType)
        .reportsDefaultAt(VX_ARCHIVE_TYPE_UUE)
        .switchedBy(encoding)
        .restoredBy([this, encoding] {
            // Restoring has to undo two things, the type and the switch; resetting just the type
            // would leave encoding on.
            m_settings.encodeType = VX_ARCHIVE_TYPE_UUE;
            encoding.set(false);
        });
}

void CLIOptionData::defineLists()
{
    // The lists in this method are marked withoutStatus, unlike the mail lists in defineDelivery.
    m_table.list(VX_OPT_RECIPIENTS, m_settings.recipients).withoutStatus();
    m_table.list(VX_OPT_PGP_RECIPIENTS, m_settings.pgpRecipients).withoutStatus();
    m_table.list(VX_OPT_VERIFY_SIGNERS, m_settings.verifySigners).withoutStatus();
    m_table.list(VX_OPT_PGP_VERIFY_SIGNERS, m_settings.pgpVerifySigners).withoutStatus();
    m_table.list(VX_OPT_ADD_SPONSOR, m_settings.addSponsor).withoutStatus();
    m_table.list(VX_OPT_EXTRACT_SPONSORS, m_settings.extractSponsors).withoutStatus();
}

void CLIOptionData::defineLogging()
{
    // Each log file option below also edits the FILE bit of its own targets word, so a caller that
    // writes the targets afterwards overrides that bit.
    m_table.number(VX_OPT_LOG_TARGETS, m_settings.logTargets).defaultsTo(VX_LOG_TARGET_STDOUT);
    m_table.number(VX_OPT_ERROR_LOG_TARGETS, m_settings.errorLogTargets).defaultsTo(VX_LOG_TARGET_STDERR);
    m_table.number(VX_OPT_LOG_OPTIONS, m_settings.logFlags).defaultsTo(0);
    defineLogFile(m_table, VX_OPT_LOG_FILE, m_settings.logFile, m_settings.logTargets);
    defineLogFile(m_table, VX_OPT_ERROR_LOG_FILE, m_settings.errorLogFile, m_settings.errorLogTargets);
    // No targets word is tied to this name, unlike those of the two log files above.
    m_table.text(VX_OPT_AUDIT_LOG_FILE, m_settings.auditLogFile).defaultsTo(nullptr).onWhenSet();
    m_table.text(VX_OPT_SNMP_HOST, m_settings.snmpHost).defaultsTo(nullptr).onWhenSet();
    m_table.number(VX_OPT_SNMP_PORT, m_settings.snmpPort).defaultsTo(Settings::kDefaultSnmpPort);
    m_table.text(VX_OPT_SNMP_COMMUNITY, m_settings.snmpCommunity)
        .restoresTo(Settings::kDefaultSnmpCommunity)
        .onWhenSet();
}

void CLIOptionData::defineDelivery()
{
    // FTP and mail values live in m_ftp and m_mail, which load and save sections of their own, so
    // a new field here also needs support in those types to survive a save.
    m_table.text(VX_OPT_FTP_SERVER, m_ftp.server).defaultsTo(nullptr);
    m_table.text(VX_OPT_FTP_USER, m_ftp.user).defaultsTo(nullptr);
    m_table.text(VX_OPT_FTP_PASSWORD, m_ftp.password).defaultsTo(nullptr);
    m_table.text(VX_OPT_FTP_ACCOUNT, m_ftp.account).defaultsTo(nullptr);
    m_table.text(VX_OPT_FTP_REMOTE_PATH, m_ftp.remotePath).defaultsTo(nullptr);
    m_table.number(VX_OPT_FTP_TIMEOUT, m_ftp.timeout).defaultsTo(FtpConnectData::kDefaultTimeout);

    m_table.list(VX_OPT_MAIL_TO, m_mail.to);
    m_table.list(VX_OPT_MAIL_CC, m_mail.cc);
    m_table.list(VX_OPT_MAIL_BCC, m_mail.bcc);
    m_table.text(VX_OPT_MAIL_SERVER, m_mail.server).defaultsTo(nullptr);
    m_table.text(VX_OPT_MAIL_USER, m_mail.user).defaultsTo(nullptr);
    m_table.text(VX_OPT_MAIL_PASSWORD, m_mail.password).defaultsTo(nullptr);
    m_table.text(VX_OPT_MAIL_FROM, m_mail.from).defaultsTo(nullptr);
    m_table.text(VX_OPT_MAIL_REPLY_TO, m_mail.replyTo).defaultsTo(nullptr);
    m_table.text(VX_OPT_MAIL_SUBJECT, m_mail.subject).defaultsTo(nullptr);
    m_table.text(VX_OPT_MAIL_BODY, m_mail.body).defaultsTo(nullptr);
    m_table.number(VX_OPT_MAIL_OPTIONS, m_mail.flags).defaultsTo(0);
}

void CLIOptionData::defineVirusScan()
{
    // kEnabled shares its word with kGuiSwitch, bound at the end of this method, so each option
    // must change its own bit alone.
    const FlagBits scanning(m_virusScan.flags, VirusScanData::kEnabled);
    const auto read = [this] { return m_virusScan.program.str(); };
    const auto write = [this, scanning](VXCSTR program) {
        // Removing the program also ends scanning, since an enabled scan would have nothing to
        // run. Giving a program does not turn scanning on here; the switch is tied to the option
        // by switchedBy.
        if (!program)
            scanning.set(false);
        assignText(m_virusScan.program, program);
    };
    m_table.add<VXCSTR>(VX_OPT_SCAN_PROGRAM, read, write).defaultsTo(nullptr).switchedBy(scanning);
    m_table.text(VX_OPT_SCAN_ARGUMENTS, m_virusScan.arguments).defaultsTo(nullptr);
    m_table.text(VX_OPT_SCAN_DESCRIPTION, m_virusScan.description).defaultsTo(nullptr);
    m_table.flag(VX_OPT_SCAN_SWITCH, {m_virusScan.flags, VirusScanData::kGuiSwitch}).defaultsTo(false);
}
