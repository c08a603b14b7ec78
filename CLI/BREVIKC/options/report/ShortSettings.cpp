// The first section of the settings report: the values that are short enough for two columns.

#include "BREVIKC/options/OptionTable.h"
#include "BREVIKC/options/ZipOptions.h"
#include "BREVIKC/options/report/ReportWords.h"
#include "text/TextFormat.h"

#include <Arcavel/VXArchiveFolder.h>
#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXCompressProfile.h>

namespace {

constexpr CodeText kAddModes[] = {
    {VX_ADD_MODE_ALL, L"Add All Files"},
    {VX_ADD_MODE_FRESHEN, L"Freshen Files"},
    {VX_ADD_MODE_INCREMENTAL, L"Incremental (clear archive bit)"},
    {VX_ADD_MODE_DIFFERENTIAL, L"Incremental (do not clear archive bit)"},
    {VX_ADD_MODE_UPDATE, L"Add and Update Files"},
    {VX_ADD_MODE_ARCHIVE, L"Archive"},
};

constexpr CodeText kArchiveDates[] = {
    {VX_ARCHIVE_DATE_NONE, L"None"},
    {VX_ARCHIVE_DATE_NEWEST, L"Newest"},
    {VX_ARCHIVE_DATE_OLDEST, L"Oldest"},
    {VX_ARCHIVE_DATE_RETAIN, L"Retain"},
};

constexpr CodeText kCommentKinds[] = {
    {0, L"None"},
    {COMMENT_UPDATED, L"Update"},
    {COMMENT_UNCHANGED, L"Unchanged"},
    {COMMENT_FRESHENED, L"Freshen"},
    {COMMENT_ALL, L"All files"},
    {COMMENT_ADDED, L"Added files"},
};

constexpr CodeText kMethods[] = {
    {VX_COMPRESS_METHOD_STORE, L"Store"},         {VX_COMPRESS_METHOD_DEFLATE, L"Deflate"},
    {VX_COMPRESS_METHOD_DEFLATE64, L"Deflate64"}, {VX_COMPRESS_METHOD_BXL_IMPLODE, L"BXL Implode"},
    {VX_COMPRESS_METHOD_BZIP2, L"BZIP2"},         {VX_COMPRESS_METHOD_LZMA, L"LZMA"},
    {VX_COMPRESS_METHOD_PPMD, L"PPMd"},
};

constexpr std::pair<VXCSTR, OptionId> kNamedProfiles[] = {
    {VX_PROFILE_FAST, OPT_FAST},
    {VX_PROFILE_SPEED, OPT_SPEED},
    {VX_PROFILE_NORMAL, OPT_NORMAL},
    {VX_PROFILE_MAXIMUM, OPT_MAXIMUM},
};

constexpr CodeText kRevocationMethods[] = {{VX_SESSION_CRL, L"Static"}, {VX_SESSION_OCSP, L"OCSP"}};
constexpr CodeText kIds[] = {{VX_RESTORE_ID_USER, L"User"}, {VX_RESTORE_ID_GROUP, L"Group"}};
constexpr CodeText kLinks[] = {{VX_FILE_TYPE_SYMBOLIC_LINK, L"Symbolic Link"}, {VX_FILE_TYPE_HARD_LINK, L"Hard Link"}};

constexpr CodeText kExtractModes[] = {
    {VX_PROCESS_MODE_ALL, L"Extract All Files"},
    {VX_PROCESS_MODE_FRESHEN, L"Freshen Files"},
    {VX_PROCESS_MODE_UPDATE, L"Update Files"},
};

constexpr CodeText kTestModes[] = {
    {VX_PROCESS_MODE_ALL, L"All Files"},
    {VX_PROCESS_MODE_FRESHEN, L"Freshen Files"},
    {VX_PROCESS_MODE_UPDATE, L"Update Files"},
};

constexpr CodeText kCaseModes[] = {
    {VX_CASE_MODE_OFF, kDisabled},
    {VX_CASE_MODE_ARCHIVE, L"Archive"},
    {VX_CASE_MODE_FULL, L"Full"},
};

constexpr CodeText kShortNames[] = {
    {VX_NAME_CONVERT_NONE, L"None"},
    {VX_NAME_CONVERT_DOS, L"DOS 8.3"},
    {VX_NAME_CONVERT_OS2, L"OS/2 8.3"},
};

constexpr CodeText kWipeMethods[] = {
    {VX_FILE_WIPE_NONE, L"None"},
    {VX_FILE_WIPE_RANDOM, L"Random"},
    {VX_FILE_WIPE_DOD5220, L"DOD 5220.22-M"},
    {VX_FILE_WIPE_NSA, L"NSA"},
};

constexpr CodeText kSortKeys[] = {
    {VX_ITEM_SORT_CHECKSUM, L"CRC"},
    {VX_ITEM_SORT_DATE, L"Date"},
    {VX_ITEM_SORT_EXTENSION | VX_ITEM_SORT_COLLATE, L"Extension"},
    {VX_ITEM_SORT_NAME | VX_ITEM_SORT_FULL_PATH | VX_ITEM_SORT_COLLATE, L"Name"},
    {VX_ITEM_SORT_POSITION, L"Natural"},
    {VX_ITEM_SORT_NONE, L"None"},
    {VX_ITEM_SORT_RATIO, L"Ratio"},
    {VX_ITEM_SORT_SIZE, L"Size"},
    {VX_ITEM_SORT_COMMENT | VX_ITEM_SORT_COLLATE, L"Comment"},
};

constexpr CodeText kDiskFormats[] = {
    {VX_DISK_FMT_NONE, L"None"},
    {VX_DISK_FMT_FULL, L"Format"},
    {VX_DISK_FMT_QUICK, L"Quick"},
    {VX_DISK_FMT_WIPE, L"Wipe"},
};

constexpr CodeText kVolumeSizes[] = {
    {VX_SEGMENT_SIZE_NONE, L"Do Not Span"},    {VX_SEGMENT_SIZE_AUTO, L"Auto-Detect"},
    {362'496, L"354 (5.25\" 360 KB)"},         {730'112, L"713 (3.5\" 720 KB)"},
    {1'213'952, L"1185 (5.25\" 1.2 MB)"},      {1'457'664, L"1423 (3.5\" 1.44 MB)"},
    {2'915'328, L"2847 (3.5\" 2.88 MB)"},      {100'431'872, L"98078 (100 MB)"},
    {681'574'400, L"665600 (CD-R/RW 650 MB)"}, {734'003'200, L"716800 (CD-R/RW 700 MB)"},
};

constexpr CodeText kTimes[] = {
    {VX_DATE_ACCESS, L"Accessed"},
    {VX_DATE_MODIFY, L"Modified"},
    {VX_DATE_CREATE, L"Created"},
    {VX_DATE_ACCESS | VX_DATE_MODIFY | VX_DATE_CREATE, L"All"},
    {0, L"None"},
};

constexpr CodeText kViews[] = {
    {VX_VIEW_NORMAL, L"Normal"},
    {VX_VIEW_BRIEF, L"Brief"},
    {VX_VIEW_DETAIL, L"Detail"},
    {VX_VIEW_SECURITY, L"Security"},
};

VXString numberText(const ZipOptions& options, VXUINT64 number)
{
    VXString text;
    return options.getFormatter()->toString(text, number);
}

VXString levelText(const ZipOptions& options, const VXCompressProfile& profile)
{
    for (const auto& [name, option] : kNamedProfiles) {
        if (vxView(profile.getName()) == name)
            return getOptionName(option);
    }
    return numberText(options, profile.getCompressMethod().getLevel());
}

VXString hashText(const ZipOptions& options, VX_OPTION_ID id)
{
    const auto hashes = options.session->getCryptoAlgIterator(VX_ALG_CLASS_HASH);
    VXCryptoAlgPtr hash = hashes->next();
    while (hash && hash->id() != options.getOptInt32(id))
        hash = hashes->next();
    return VXString(hash ? hash->name() : kDisabled) + lockMark(options, VX_LOCK_SIGN_HASH);
}

VXString secretText(const VXBuffer& secret, bool asked)
{
    return secret.isEmpty() ? enabledIf(asked) : L"Enabled,****";
}

VXString sortText(VXUINT32 order)
{
    const VXString key = nameOf(kSortKeys, order & ~VX_ITEM_SORT_DESCENDING);
    return order & VX_ITEM_SORT_DESCENDING ? key + L", Reverse" : key;
}

VXString spanText(const ZipOptions& options)
{
    const VXUINT64 size = options.getOptInt64(VX_OPT_SEGMENT_SIZE);
    return nameOf(kDiskFormats, options.getOptInt32(VX_OPT_DISK_FORMAT)) +
           (options.isOptOn(VX_OPT_FORCE_SPAN) ? L", Force, " : L", ") +
           orElse(getCodeText(kVolumeSizes, size), numberText(options, size));
}

/// An item is empty when there is nothing to show for it.
std::vector<VXString> collectItems(const ZipOptions& options)
{
    const auto value = [&](VX_OPTION_ID id) { return options.getOptInt32(id); };
    const auto state = [&](VX_OPTION_ID id) { return enabledIf(options.isOptOn(id)); };
    const auto flags = [&](CodeTable table, VX_OPTION_ID id, VXCSTR none) {
        return orElse(formatCodeFlags(table, value(id)), none);
    };
    const auto character = [&](VX_OPTION_CHAR which) { return VXString() += options.optionData->getChar(which); };
    const auto enabledWith = [](bool on, const VXString& text) {
        return on ? L"Enabled, " + text : VXString(kDisabled);
    };

    const auto* profile = options.getOptObject<VXCompressProfile>(VX_OPT_COMPRESS_PROFILE);
    const VXString profileMark = lockMark(options, VX_LOCK_COMPRESS_PROFILE);
    const VXCSTR owner = options.getOptString(VX_OPT_OWNER);
    return {
        setting(OPT_204, state(VX_OPT_LEGACY_COMPATIBLE)),
        setting(CMD_ADD, nameOf(kAddModes, value(VX_OPT_ADD_MODE))),
        setting(OPT_ARCHIVEDATE, nameOf(kArchiveDates, value(VX_OPT_ARCHIVE_DATE))),
        setting(OPT_CD, (value(VX_OPT_ENCRYPT_DIRECTORY) ? L"Encrypt" : L"Normal") +
                            lockMark(options, VX_LOCK_ENCRYPT_DIRECTORY)),
        setting(OPT_COMMENT, nameOf(kCommentKinds, value(VX_OPT_COMMENT_MASK))),
        profile ? setting(L"Comp Method", nameOf(kMethods, profile->getCompressMethod().getMethodID()) + profileMark)
                : VXString(),
        setting(OPT_CRL, state(VX_OPT_EXTRACT_CHECK_CRL) + L" : " + flags(kRevocationMethods, VX_OPT_CRL_FLAGS, kNone) +
                             lockMark(options, VX_LOCK_EXTRACT_CHECK_CRL)),
        setting(OPT_ENCODE,
                state(VX_OPT_ENCODE) + L", " + orElse(getArchiveTypeName(value(VX_OPT_ENCODE), false), L"(NULL)")),
        openPGPSetting(OPT_ENCODE, state(VX_OPT_PGP_ARMOR)),
        setting(CMD_EXTRACT, nameOf(kExtractModes, value(VX_OPT_EXTRACT_MODE))),
        setting(OPT_FIPSMODE, enabledIf(value(VX_OPT_FIPS_MODE))),
        setting(OPT_HASH, hashText(options, VX_OPT_SIGN_HASH)),
        openPGPSetting(OPT_HASH, hashText(options, VX_OPT_PGP_SIGN_HASH)),
        setting(OPT_ID, flags(kIds, VX_OPT_RESTORE_IDS, kDisabled)),
        setting(OPT_KEYPASSPHRASE, secretText(options.keyPassphrase, false)),
        profile ? setting(OPT_LEVEL, levelText(options, *profile) + profileMark) : VXString(),
        setting(OPT_LINKS, flags(kLinks, VX_OPT_LINKS, kDisabled)),
        setting(OPT_LISTCHAR, character(VX_CHAR_LIST)),
        setting(OPT_LOCALE, state(VX_OPT_LOCALE)),
        setting(OPT_LOWERCASE, nameOf(kCaseModes, value(VX_OPT_LOWERCASE))),
        setting(OPT_MORE, enabledWith(value(VX_OPT_MORE), numberText(options, value(VX_OPT_MORE)))),
        setting(OPT_MOVEARCHIVE, state(VX_OPT_MOVE_ARCHIVE)),
        setting(OPT_NOARCHIVEEXTENSION, state(VX_OPT_NO_ARCHIVE_EXTENSION)),
        setting(OPT_NOEXTENDED, enabledIf(!options.isOptOn(VX_OPT_ADD_EXTENDED_ATTRIBUTES))),
        setting(OPT_NOFIX, state(VX_OPT_NO_FIX)),
        setting(OPT_OPTIONCHAR, character(VX_CHAR_OPTION)),
        setting(OPT_OWNER, enabledWith(owner, owner)),
        setting(OPT_PASSWORD, secretText(options.password, options.isOptOn(VX_OPT_ASK_PASSPHRASE))),
        setting(OPT_PRIORITY, numberText(options, value(VX_OPT_PRIORITY))),
        setting(OPT_RECURSE, state(VX_OPT_RECURSE)),
        setting(OPT_SHORTNAME, nameOf(kShortNames, value(VX_OPT_NAME_CONVERT))),
        setting(OPT_SHRED, nameOf(kWipeMethods, value(VX_OPT_FILE_WIPE)) + lockMark(options, VX_LOCK_FILE_WIPE)),
        setting(OPT_SORT, sortText(value(VX_OPT_SORT))),
        setting(OPT_SPAN, spanText(options)),
        setting(OPT_STREAM, state(VX_OPT_STREAM)),
        setting(OPT_SUBSTITUTION, state(VX_OPT_SUBSTITUTION)),
        setting(CMD_TEST, nameOf(kTestModes, value(VX_OPT_EXTRACT_MODE))),
        setting(OPT_TIMEOUT, numberText(options, value(VX_OPT_TIMEOUT))),
        setting(OPT_TIMES, formatCodeFlags(kTimes, value(VX_OPT_TIME_MASK))),
        setting(OPT_UTF8, state(VX_OPT_UTF8_NAMES)),
        setting(OPT_USEPGPNAME, enabledIf(value(VX_OPT_USE_PGP_NAME))),
        setting(CMD_VIEW, nameOf(kViews, value(VX_OPT_VIEW))),
    };
}

} // namespace

void printShortSettings(const ZipOptions& options)
{
    std::vector<VXString> items = collectItems(options);
    std::erase_if(items, [](const VXString& item) { return item.isEmpty(); });
    for (std::size_t left = 0; left < items.size(); left += 2)
        printColumns(items[left], left + 1 < items.size() ? items[left + 1] : VXString());
}
