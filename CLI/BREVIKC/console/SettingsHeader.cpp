/*
 * Prints a list of the settings that shape the run, one "* " line each, before the work starts.
 * printSettingsHeader makes a SettingsHeader for the command and archive type and calls its
 * describe methods topic by topic; these decide what is worth showing and hand it to lineIf, which
 * prints it and notes that something was printed. An empty line closes the list if it has any
 * lines. The settings in g_pOptions must exist.
 */
#include "BREVIKC/console/SettingsHeader.h"

#include "BREVIKC/console/CodeTable.h"
#include "BREVIKC/console/EncryptionText.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/options/ZipOptions.h"
#include "net/MaskedUrl.h"

#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXCompressProfile.h>

namespace {

// The level that goes unmentioned: describeCompression prints a level only when it differs from
// this one.
constexpr VXUINT16 kUsualLevel = 5;

constexpr CodeText kMethodLines[] = {
    {VX_COMPRESS_METHOD_STORE, L"Using no compression"},
    {VX_COMPRESS_METHOD_DEFLATE, L"Using default compression method"},
    {VX_COMPRESS_METHOD_DEFLATE64, L"Using Deflate64 compression method"},
    {VX_COMPRESS_METHOD_BXL_IMPLODE, L"Using TALMEX BXL Implode compression method"},
    {VX_COMPRESS_METHOD_BZIP2, L"Using BZip2 compression method"},
    {VX_COMPRESS_METHOD_LZMA, L"Using LZMA compression method"},
    {VX_COMPRESS_METHOD_PPMD, L"Using PPMd compression method"},
};

constexpr CodeText kVerifyEncryptionLines[] = {
    {VERIFY_ENCRYPTION_NONE, L"not encrypted"},
    {VERIFY_ENCRYPTION_TRADITIONAL, L"TALMEX encrypted"},
    {VERIFY_ENCRYPTION_AEX, L"AE-x encrypted"},
    {VERIFY_ENCRYPTION_PASSPHRASE, L"strongly encrypted with a passphrase"},
    {VERIFY_ENCRYPTION_RECIPIENT, L"strongly encrypted for a recipient"},
    {VERIFY_ENCRYPTION_NO_PASSPHRASE, L"NOT encrypted with a passphrase"},
    {VERIFY_ENCRYPTION_NO_RECIPIENT, L"NOT encrypted for a recipient"},
};

// Gives the method that the archive type will really use, which may differ from the chosen one.
// LZMA at level 9 becomes BZip2 at level 9 for a TBZ, Deflate at level 9 for a TGZ and plain
// storing for a TAR. A compression profile, where there is one, takes precedence over the method
// in the item options.
VXCompressMethod methodInForce(VX_ARCHIVE_TYPE type, const VXItemOptions& itemOptions)
{
    const VXPtr<VXCompressProfile> profile = itemOptions.getCompressProfile();
    const VXCompressMethod method = profile ? profile->getCompressMethod() : itemOptions.getCompressMethod();
    switch (type) {
    // bzip2 has no way to store: its block size is all a level gives it. gzip files hold stored blocks.
    case VX_ARCHIVE_TYPE_BZIP2:
    case VX_ARCHIVE_TYPE_TBZ:
        return VXCompressMethod(VX_COMPRESS_METHOD_BZIP2, method.getLevel());
    case VX_ARCHIVE_TYPE_GZIP:
    case VX_ARCHIVE_TYPE_TGZ:
        // Storing is kept as chosen, so the header says that no compression is used instead of
        // naming Deflate.
        if (method.getMethodID() == VX_COMPRESS_METHOD_STORE)
            return method;
        return VXCompressMethod(VX_COMPRESS_METHOD_DEFLATE, method.getLevel());
    case VX_ARCHIVE_TYPE_TAR:
    case VX_ARCHIVE_TYPE_UUE:
    case VX_ARCHIVE_TYPE_XXE:
        return VXCompressMethod(VX_COMPRESS_METHOD_STORE);
    case VX_ARCHIVE_TYPE_OPENPGP:
        // The chosen level is dropped in favour of the usual one, so no level line appears for
        // OpenPGP.
        return VXCompressMethod(VX_COMPRESS_METHOD_DEFLATE, kUsualLevel);
    default:
        return method;
    }
}

/// Prints the lines, topic by topic.
class SettingsHeader {
public:
    SettingsHeader(OptionId command, VX_ARCHIVE_TYPE type) : m_command(command), m_type(type) {}

    void describeSelection(const VXItemFilter& filter);
    void describeAttributes();
    void describeAdding(const VXArchiveOptions& archiveOptions, const VXItemOptions& itemOptions);
    void describeRun();
    bool isEmpty() const { return m_empty; }

private:
    // The condition governs the printing, not the arguments: they are evaluated by the caller
    // either way, so they must be valid to compute even when the line is not wanted. A null
    // pattern is harmless while the condition is false.
    template <class... Arguments>
    void lineIf(bool condition, VXCSTR pattern, const Arguments&... arguments)
    {
        if (!condition)
            return;
        printFormat(L"* %1!s!\n", vxTextFormatted(nullptr, pattern, arguments...));
        m_empty = false;
    }

    void describeAge(VXCSTR comparison, const VXDateSpan& span, bool wholeDays);
    void describeEncryption(const EncryptionText& encryption);
    void describeCompression(const VXCompressMethod& method);
    bool isZip() const { return m_type == VX_ARCHIVE_TYPE_ZIP; }

    // Bound when the object is made, so g_pOptions must be set by then and the settings must
    // outlive the header.
    const ZipOptions& m_options = *g_pOptions;
    const OptionId m_command;
    const VX_ARCHIVE_TYPE m_type;
    // Cleared by lineIf with the first line printed; the caller reads it to decide on the closing
    // empty line.
    bool m_empty = true;
};

void SettingsHeader::describeSelection(const VXItemFilter& filter)
{
    const VXUINT32 usage = filter.getUsageMask();
    const VXUINT32 flags = filter.getFilterFlags();
    // The date bounds use a plain if, so that a bound is read from the filter only when its usage
    // bit says it is in force.
    if (usage & vxFilterUsageMinDate(VX_DATE_MODIFY))
        lineIf(true, L"Files after date: %1!s!", m_options.formatDate(filter.getMinDate(VX_DATE_MODIFY), false));
    if (usage & vxFilterUsageMaxDate(VX_DATE_MODIFY))
        lineIf(true, L"Files before date: %1!s!", m_options.formatDate(filter.getMaxDate(VX_DATE_MODIFY), false));
    if (usage & vxFilterUsageOlderDate(VX_DATE_MODIFY))
        describeAge(L"older", filter.getOlderDate(VX_DATE_MODIFY), flags & VX_FILTER_FLAG_OLDER_FROM_DAY_END);
    if (usage & vxFilterUsageNewerDate(VX_DATE_MODIFY))
        describeAge(L"newer", filter.getNewerDate(VX_DATE_MODIFY), flags & VX_FILTER_FLAG_NEWER_FROM_DAY_START);

    // A maximum of VXUINT64_MAX or a minimum of 0 excludes no file by size, so such a bound is not
    // mentioned even if its usage bit is set.
    lineIf(usage & VX_FILTER_USAGE_MAX_SIZE && filter.getMaxSize() != VXUINT64_MAX, L"Files smaller than %1!llu! bytes",
           filter.getMaxSize());
    lineIf(usage & VX_FILTER_USAGE_MIN_SIZE && filter.getMinSize() != 0, L"Files larger than %1!llu! bytes",
           filter.getMinSize());

    const VXUINT32 types = filter.getIncludeFileTypes();
    const VXString typeNames = formatFileTypes(types);
    // Regular files alone are what a reader expects, so that choice is not shown. The names are
    // held in a local variable because str() is passed on as a pointer into it.
    lineIf(usage & VX_FILTER_USAGE_INCLUDE_TYPES && m_command == CMD_ADD && types != VX_FILE_TYPE_REGULAR,
           L"Including files with attributes: %1!s!", typeNames.isEmpty() ? L"None" : typeNames.str());
}

// The two conditions are opposites, so exactly one line is printed. A span of 2 days and 3 hours
// reads "2 days" when counted from a day's start or end, and otherwise "2 days, 3 hours, 0
// minutes".
void SettingsHeader::describeAge(VXCSTR comparison, const VXDateSpan& span, bool wholeDays)
{
    lineIf(wholeDays, L"Files %1!s! than: %2!llu! days", comparison, span.getDays());
    lineIf(!wholeDays, L"Files %1!s! than: %2!llu! days, %3!lu! hours, %4!lu! minutes", comparison, span.getDays(),
           span.getHours(), span.getMinutes());
}

void SettingsHeader::describeAttributes()
{
    constexpr VXCSTR kMasking = L"Masking file attributes: %1!s!";
    // A fresh ItemSettings supplies the default masks, so that only a mask that was changed is
    // shown.
    const ItemSettings defaults;
    if (m_command == CMD_ADD)
        lineIf(m_options.attributeMask != defaults.attributeMask, kMasking, formatAttribStr(m_options.attributeMask));
    if (m_command != CMD_EXTRACT)
        return;
    lineIf(m_options.permissionMask != defaults.permissionMask, kMasking, formatAttribStr(m_options.permissionMask));
    // The bits to add are passed inverted, so they are the zero bits of the argument, whereas the
    // masks above are passed as they are.
    lineIf(m_options.permissionAdd != 0, L"Adding file permissions: %1!s!", formatAttribStr(~m_options.permissionAdd));
}

void SettingsHeader::describeAdding(const VXArchiveOptions& archiveOptions, const VXItemOptions& itemOptions)
{
    if (isZip()) {
        const VXUINT64 segmentSize = archiveOptions.getSegmentSize();
        lineIf(m_options.multiThread, L"Using %1!u! threads", m_options.threadCount);
        // NONE and AUTO are markers, not byte counts, and must not be printed as sizes.
        lineIf(segmentSize != VX_SEGMENT_SIZE_NONE && segmentSize != VX_SEGMENT_SIZE_AUTO,
               L"Splitting archive at %1!llu! bytes", segmentSize);
        describeEncryption(EncryptionText::of(itemOptions));
        // The test is inverted: the line appears when the attributes bit is missing from the extra
        // data.
        lineIf(!(archiveOptions.getExtraData() & VX_EXTRA_DATA_ATTRIBUTES), L"Excluding Extended Attributes");
        lineIf(m_options.isOptOn(VX_OPT_LEGACY_COMPATIBLE), L"Using legacy compatibility");
        lineIf(m_options.isOptOn(VX_OPT_UTF8_NAMES), L"Using UTF-8 file names and comments");
    } else if (m_type == VX_ARCHIVE_TYPE_OPENPGP) {
        // OpenPGP encryption is described from the archive options, while for ZIP it comes from
        // the item options. The other types get no encryption line.
        describeEncryption(EncryptionText::of(*vx_qi<VXArchiveOptionsCD>(&archiveOptions)));
    }
    // Goes by the method in force for the type, so the header does not announce a choice that the
    // format overrides.
    describeCompression(methodInForce(m_type, itemOptions));
    lineIf(itemOptions.getNameConvert() != VX_NAME_CONVERT_NONE, L"Converting long file names to short file names");
    lineIf(m_options.move && !m_options.preview, L"Moving files");
}

void SettingsHeader::describeEncryption(const EncryptionText& encryption)
{
    // Without any kind of key nothing is encrypted, so the contingency and directory lines are
    // skipped as well.
    if (!(encryption.flags & VX_ENCRYPT_FLAG_KEY_KINDS))
        return;
    lineIf(encryption.isTraditional(), L"Encrypting files");
    if (!encryption.isStrong())
        return;
    lineIf(true, L"Strongly encrypting files with %1!s!", encryption.keysAndCipher());

    // With no policy the count may be shown; with one, its VX_CONTINGENCY_SHOW_COUNT flag has to
    // allow it.
    const bool countShown =
        !m_options.policy || (m_options.policy->getContingencyKeyFlags() & VX_CONTINGENCY_SHOW_COUNT);
    lineIf(countShown && m_options.contingencyKeyCount != 0, L"Using %1!lu! contingency key(s)",
           m_options.contingencyKeyCount);
    // Relies on the order of the method constants: those up to VX_ENCRYPT_METHOD_AE2 do not get
    // this line, even with the option on.
    lineIf(isZip() && m_options.isOptOn(VX_OPT_ENCRYPT_DIRECTORY) && encryption.method > VX_ENCRYPT_METHOD_AE2,
           L"Encrypting Central Directory");
}

void SettingsHeader::describeCompression(const VXCompressMethod& method)
{
    const VX_COMPRESS_METHOD id = method.getMethodID();
    VXCSTR line = getCodeText(kMethodLines, id);
    // A method that is not in the table gives a null line, and is passed over silently.
    lineIf(line != nullptr, line);
    const bool hasLevels =
        id == VX_COMPRESS_METHOD_DEFLATE || id == VX_COMPRESS_METHOD_DEFLATE64 || id == VX_COMPRESS_METHOD_BZIP2;
    // Deflate at level 9 prints its level, Deflate at level 5 does not, and LZMA never does,
    // whatever its level.
    lineIf(hasLevels && method.getLevel() != kUsualLevel, L"Using compression level: %1!lu!", method.getLevel());
    lineIf(m_options.algStream && (method.getCapabilities() & VX_COMPRESS_CAN_STREAM_COMPRESS),
           L"Using streaming compression");
}

void SettingsHeader::describeRun()
{
    VXCSTR authority = m_options.getOptString(VX_OPT_TIMESTAMP_URL);
    // The address alone is not enough: the line needs a ZIP archive, a command that adds or signs,
    // a signing method among VX_AUTH_SIGN_ALL and a certificate to sign with.
    const bool timestamps = isZip() && (m_command == CMD_ADD || m_command == CMD_SIGN) && authority &&
                            m_options.isOptOn(VX_OPT_SIGN_METHODS) &&
                            (m_options.getOptInt32(VX_OPT_SIGN_METHODS) & VX_AUTH_SIGN_ALL) &&
                            m_options.getOptObject<VXCertificate>(VX_OPT_SIGN_CERTIFICATE);
    // The address may carry a password, which is masked before it reaches the screen or a log.
    lineIf(timestamps, L"Timestamp with %1!s!", maskUrlPassword(authority));
    lineIf(m_options.preview, L"Using Preview Option");
    lineIf(m_options.fipsFlag, L"FIPS 140 mode enabled");
    // The mode is tested bit by bit, so a mode that combines two kinds prints two lines.
    for (const CodeText& kind : kVerifyEncryptionLines) {
        lineIf(m_command == CMD_VERIFYENCRYPTION && (m_options.verifyEncryptionMode & kind.code),
               L"Verify files are %1!s!", kind.text);
    }
}

} // namespace

void printSettingsHeader(OptionId command, VX_ARCHIVE_TYPE type, const VXArchiveOptions* archiveOptions,
                         const VXItemOptions* itemOptions)
{
    SettingsHeader header(command, type);
    // These three commands do not describe the filter, even if one is set.
    if (command != CMD_HEADER && command != CMD_SFX && command != CMD_VIEW && g_pOptions->filter)
        header.describeSelection(*g_pOptions->filter);
    header.describeAttributes();
    // Both option pointers are dereferenced for CMD_ADD, so they must not be null then; for other
    // commands they are not touched.
    if (command == CMD_ADD)
        header.describeAdding(*archiveOptions, *itemOptions);
    header.describeRun();
    if (!header.isEmpty())
        printNewLine();
}
