/*
 * Maps the command-line settings to named XML fields through two constexpr tables, and resets,
 * loads and saves by running them over a CLISettings. A row joins a field name, a member and, for
 * single values, a codec and an optional default. The second table is skipped when a policy is
 * saved. After a load, the file bits of the log targets are worked out again from the log file
 * names.
 */
#include "options/CLISettings.h"

#include "options/FieldTable.h"
#include "options/FileWipeNames.h"
#include "options/FlagBits.h"

#include <Arcavel/VXArchiveFolder.h>
#include <Arcavel/VXArchiveType.h>
#include <Arcavel/VXOptionData.h>

namespace {

using Settings = CLISettings;

// Shared bases, so that the ascending and descending names below differ by VX_ITEM_SORT_DESCENDING
// alone.
constexpr VX_ITEM_SORT kByName = VX_ITEM_SORT_NAME | VX_ITEM_SORT_FULL_PATH | VX_ITEM_SORT_COLLATE;
constexpr VX_ITEM_SORT kByExtension = VX_ITEM_SORT_EXTENSION | VX_ITEM_SORT_COLLATE;
constexpr VX_ITEM_SORT kByComment = VX_ITEM_SORT_COMMENT | VX_ITEM_SORT_COLLATE;

// The keyword is what the XML holds. A leading minus reverses the order: "-size" means
// VX_ITEM_SORT_SIZE with VX_ITEM_SORT_DESCENDING. Renaming a keyword would leave existing files
// that use it without a match.
constexpr NAME_CODE kSortNames[] = {
    {"compress", VX_ITEM_SORT_COMPRESS_SIZE},
    {"-compress", VX_ITEM_SORT_COMPRESS_SIZE | VX_ITEM_SORT_DESCENDING},
    {"crc", VX_ITEM_SORT_CHECKSUM},
    {"-crc", VX_ITEM_SORT_CHECKSUM | VX_ITEM_SORT_DESCENDING},
    {"date", VX_ITEM_SORT_DATE},
    {"-date", VX_ITEM_SORT_DATE | VX_ITEM_SORT_DESCENDING},
    {"extension", kByExtension},
    {"-extension", kByExtension | VX_ITEM_SORT_DESCENDING},
    {"name", kByName},
    {"-name", kByName | VX_ITEM_SORT_DESCENDING},
    {"natural", VX_ITEM_SORT_POSITION},
    {"-natural", VX_ITEM_SORT_POSITION | VX_ITEM_SORT_DESCENDING},
    {"none", VX_ITEM_SORT_NONE},
    {"ratio", VX_ITEM_SORT_RATIO},
    {"-ratio", VX_ITEM_SORT_RATIO | VX_ITEM_SORT_DESCENDING},
    {"size", VX_ITEM_SORT_SIZE},
    {"-size", VX_ITEM_SORT_SIZE | VX_ITEM_SORT_DESCENDING},
    {"comment", kByComment},
    {"-comment", kByComment | VX_ITEM_SORT_DESCENDING},
};

constexpr NAME_CODE kViewNames[] = {
    {"normal", VX_VIEW_NORMAL},
    {"brief", VX_VIEW_BRIEF},
    {"detail", VX_VIEW_DETAIL},
    {"security", VX_VIEW_SECURITY},
};

// Fields that a policy save still writes; a field moved here from kPersonalFields becomes part of
// policies.
constexpr FieldTable kLockableFields{
    Field("file_wipe", &Settings::fileWipe, codec::Keyword{kFileWipeNames}),
};

// Left out of policy saves. The names are part of the saved format, so they must stay as they are.
// The flags row has two defaults: reset turns kLocale on, while an element without the field loads
// as 0.
constexpr FieldTable kPersonalFields{
    Field("comment_mask", &Settings::commentMask, codec::kHex),
    Field("display_mask", &Settings::displayMask, codec::kHex, VX_DEFAULT_DISPLAY_MASK),
    Field("embed_process", &Settings::embedProcess, codec::kHex),
    Field("embed_no_process", &Settings::embedNoProcess, codec::kHex),
    Field("encode_type", &Settings::encodeType, codec::kHex, VX_ARCHIVE_TYPE_UUE),
    Field("flags", &Settings::flags, codec::kHex, Settings::kLocale).whenMissing(0),
    Field("header", &Settings::header, codec::kUtf8),
    Field("more", &Settings::more, codec::kDecimal),
    Field("owner", &Settings::owner, codec::kUtf8),
    Field("priority", &Settings::priority, codec::kDecimal, Settings::kDefaultPriority),
    Field("sort", &Settings::sort, codec::Keyword{kSortNames}),
    Field("temp_path", &Settings::tempPath, codec::kUtf8),
    Field("timeout", &Settings::timeout, codec::kDecimal, Settings::kDefaultTimeout),
    Field("view", &Settings::view, codec::Keyword{kViewNames}),
    Field("listchar", &Settings::listChar, codec::Character{}, L'@'),
    Field("optionchar", &Settings::optionChar, codec::Character{}, L'-'),
    Field("log_audit", &Settings::auditLogFile, codec::kUtf8).keptOnReset().removedWhenEmpty(),
    Field("log_targets", &Settings::logTargets, codec::kDecimal, VX_LOG_TARGET_STDOUT),
    Field("log_file", &Settings::logFile, codec::kUtf8).removedWhenEmpty(),
    Field("error_log_targets", &Settings::errorLogTargets, codec::kDecimal, VX_LOG_TARGET_STDERR),
    Field("error_log_file", &Settings::errorLogFile, codec::kUtf8).removedWhenEmpty(),
    Field("log_flags", &Settings::logFlags, codec::kHex),
    Field("log_snmp_server", &Settings::snmpHost, codec::kUtf8),
    Field("log_snmp_port", &Settings::snmpPort, codec::kDecimal, Settings::kDefaultSnmpPort),
    Field("log_snmp_community", &Settings::snmpCommunity, codec::kUtf8, Settings::kDefaultSnmpCommunity),
    Field("warn_error", &Settings::errorWarnings, codec::Warnings{}),
    Field("warn_prompt", &Settings::promptWarnings, codec::Warnings{}),
    Field("warn_ignore", &Settings::ignoredWarnings, codec::Warnings{}),
    ListField("recipient", &Settings::recipients),
    ListField("recipient_pgp", &Settings::pgpRecipients),
    ListField("sponsor_add", &Settings::addSponsor),
    ListField("sponsor_extract", &Settings::extractSponsors),
    ListField("verify_signer", &Settings::verifySigners),
    ListField("verify_signer_pgp", &Settings::pgpVerifySigners),
};

} // namespace

void CLISettings::reset()
{
    kLockableFields.reset(*this);
    kPersonalFields.reset(*this);
}

void CLISettings::loadXML(const VXXMLElement& element)
{
    // The object may hold an earlier load, so it goes back to its defaults before the new values
    // arrive.
    reset();
    kLockableFields.load(*this, element);
    kPersonalFields.load(*this, element);
    // The name decides, not the stored targets: a stored word with the FILE bit but no log file
    // loses the bit, and a log file without the bit gains it. This must come after both tables
    // have loaded.
    logTargets = withBits(logTargets, VX_LOG_TARGET_FILE, !logFile.isEmpty());
    errorLogTargets = withBits(errorLogTargets, VX_LOG_TARGET_FILE, !errorLogFile.isEmpty());
}

void CLISettings::saveXML(VXXMLElement& element, VXUINT32 saveFlags) const
{
    kLockableFields.save(*this, element);
    // With the policy bit set, file_wipe is the only field written.
    if (!(saveFlags & VX_OPTIONS_POLICY))
        kPersonalFields.save(*this, element);
}
