// The options that say how names, times, owners, permissions and line ends are stored and restored.

#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/ListFile.h"
#include "BREVIKC/options/OptionTable.h"
#include "BREVIKC/options/handlers/Families.h"

namespace {

constexpr VXUINT32 kAllModeBits = VXUINT32{VXUINT16_MAX} << kModeShift;
constexpr VXUINT32 kAllTimes = VX_DATE_ACCESS | VX_DATE_MODIFY | VX_DATE_CREATE;
constexpr VXUINT32 kAllIds = VX_RESTORE_ID_USER | VX_RESTORE_ID_GROUP;
constexpr VXUINT32 kAllLinks = VX_FILE_TYPE_SYMBOLIC_LINK | VX_FILE_TYPE_HARD_LINK;

constexpr Keyword kPathModes[] = {
    {"CURRENT", VX_PATH_STORE_RELATIVE}, {"NONE", VX_PATH_STORE_NONE},       {"ROOT", VX_PATH_STORE_FULL},
    {"FULL", VX_PATH_STORE_FULL},        {"SPECIFY", VX_PATH_STORE_SPECIFY},
};

constexpr Keyword kTimes[] = {
    {"ACCESS", VX_DATE_ACCESS, "+-"},
    {"MODIFY", VX_DATE_MODIFY, "+-"},
    {"CREATE", VX_DATE_CREATE, "+-"},
    {"ALL", kAllTimes},
    {"NONE", ~kAllTimes},
};

constexpr Keyword kIds[] = {
    {"USERID", VX_RESTORE_ID_USER, "-"},
    {"GROUPID", VX_RESTORE_ID_GROUP, "-"},
    {"ALL", kAllIds},
    {"NONE", ~kAllIds},
};

constexpr Keyword kLinks[] = {
    {"SLINK", VX_FILE_TYPE_SYMBOLIC_LINK, "-"},
    {"HLINK", VX_FILE_TYPE_HARD_LINK, "-"},
    {"ALL", kAllLinks},
    {"NONE", ~kAllLinks},
};

constexpr Keyword kLineEnds[] = {
    {"DOS", VX_EOL_CRLF},
    {"OS2", VX_EOL_CRLF},
    {"WINDOWS", VX_EOL_CRLF},
    {"UNIX", VX_EOL_LF},
    {"MAC", VX_EOL_CR},
    {"DEFAULT", VX_EOL_HOST},
    {"NONE", VX_EOL_NONE},
    {"EBCDIC", VX_EOL_EBCDIC_NL},
    {"EBCDIC,NL", VX_EOL_EBCDIC_NL},
    {"EBCDIC,LF", VX_EOL_EBCDIC_LF},
    {"EBCDIC,CRLF", VX_EOL_EBCDIC_CRLF},
    {"EBCDIC,LFCR", VX_EOL_EBCDIC_LFCR},
    {"EBCDIC,CRNL", VX_EOL_EBCDIC_CRNL},
    {"REMOVE", VX_EOL_REMOVE},
};

constexpr Keyword kCaseModes[] = {
    {"DISABLE", VX_CASE_MODE_OFF},
    {"ARCHIVE", VX_CASE_MODE_ARCHIVE},
    {"FULL", VX_CASE_MODE_FULL},
};

constexpr Keyword kShortNames[] = {
    {"DOS", VX_NAME_CONVERT_DOS},
    {"OS2", VX_NAME_CONVERT_OS2},
    {"NONE", VX_NAME_CONVERT_NONE},
};

/// An octal mode, as the bits of an attribute word.
std::optional<VXUINT32> parseMode(const char* value)
{
    constexpr int kOctal = 8;
    const auto mode = parseNumber(value, 0, VXUINT16_MAX, kOctal);
    return mode ? std::optional(*mode << kModeShift) : std::nullopt;
}

VXUINT32 maskPermissions(ZipOptions& options, const char* value)
{
    const auto bits = parseMode(value);
    if (!bits)
        return ERR_UNKNOWN_SUB_OPTION;
    options.attributeMask = (options.attributeMask | kAllModeBits) & ~*bits;
    // Only Permission lets set-user-id files out of an archive.
    options.permissionMask = (options.permissionMask | (kAllModeBits & ~kSpecialModeBits)) & ~*bits;
    return 0;
}

VXUINT32 addPermissions(ZipOptions& options, const char* value)
{
    const auto bits = parseMode(value ? value : "0");
    if (!bits)
        return ERR_UNKNOWN_SUB_OPTION;
    options.permissionMask |= kSpecialModeBits;
    options.permissionAdd |= *bits;
    return 0;
}

VXUINT32 addNoPermissions(ZipOptions& options, const char*)
{
    options.permissionMask &= ~kSpecialModeBits;
    options.permissionAdd = 0;
    return 0;
}

VXUINT32 restoreIds(ZipOptions& options, const char* value)
{
    return storeBits<VX_OPT_RESTORE_IDS, kIds>(options, value ? value : "ALL");
}

VXUINT32 addRenameRules(ZipOptions& options, const char* value)
{
    const auto add = [&](const char* rule) { return options.renameRules.add(VXString(rule).view()); };
    if (const auto file = listFileOf(options, value)) {
        readListFile(*file, OPT_RENAME, true, [&](const char* rule) {
            if (!add(rule))
                reportError(ERR_UNKNOWN_SUB_OPTION, getOptionName(OPT_RENAME));
        });
    } else if (!add(value)) {
        return ERR_UNKNOWN_SUB_OPTION;
    }
    return 0;
}

VXUINT32 renameNothing(ZipOptions& options, const char*)
{
    options.renameRules.clear();
    return 0;
}

constexpr OptionEntry kEntries[] = {
    {OPT_ID, restoreIds, store<VX_OPT_RESTORE_IDS, 0>},
    {OPT_LINKS, ifValue<storeBits<VX_OPT_LINKS, kLinks>>, restore<VX_OPT_LINKS>},
    {OPT_LOWERCASE, storeKeyword<VX_OPT_LOWERCASE, kCaseModes, VX_CASE_MODE_ARCHIVE>,
     store<VX_OPT_LOWERCASE, VX_CASE_MODE_OFF>},
    {OPT_MASK, required<maskPermissions>,
     sequence<assign<&ZipOptions::attributeMask, VXUINT32_MAX>,
              assign<&ZipOptions::permissionMask, ~kSpecialModeBits>>},
    {OPT_NOEXTENDED,
     sequence<store<VX_OPT_ADD_EXTENDED_ATTRIBUTES, false>, store<VX_OPT_EXTRACT_EXTENDED_ATTRIBUTES, false>>,
     restore<VX_OPT_ADD_EXTENDED_ATTRIBUTES, VX_OPT_EXTRACT_EXTENDED_ATTRIBUTES>},
    {OPT_OWNER, required<storeText<VX_OPT_OWNER>>, storeText<VX_OPT_OWNER>},
    {OPT_PATH, assignKeyword<&ZipOptions::pathMode, kPathModes, VX_PATH_STORE_RELATIVE>,
     assign<&ZipOptions::pathMode, VX_PATH_STORE_NONE>},
    {OPT_PERMISSION, addPermissions, addNoPermissions},
    {OPT_RENAME, required<addRenameRules>, renameNothing},
    {OPT_SHORTNAME, storeKeyword<VX_OPT_NAME_CONVERT, kShortNames, VX_NAME_CONVERT_DOS>, restore<VX_OPT_NAME_CONVERT>},
    {OPT_SUBSTITUTION, store<VX_OPT_SUBSTITUTION, true>, store<VX_OPT_SUBSTITUTION, false>},
    {OPT_TIMES, ifValue<storeBits<VX_OPT_TIME_MASK, kTimes>>, restore<VX_OPT_TIME_MASK>},
    {OPT_TRANSLATE, assignKeyword<&ZipOptions::eol, kLineEnds, VX_EOL_HOST>, assign<&ZipOptions::eol, VX_EOL_NONE>},
    {OPT_UPPERCASE, storeKeyword<VX_OPT_UPPERCASE, kCaseModes, VX_CASE_MODE_ARCHIVE>,
     store<VX_OPT_UPPERCASE, VX_CASE_MODE_OFF>},
    {OPT_USEPGPNAME, store<VX_OPT_USE_PGP_NAME, true>, store<VX_OPT_USE_PGP_NAME, false>},
    {OPT_UTF8, store<VX_OPT_UTF8_NAMES, true>, store<VX_OPT_UTF8_NAMES, false>},
};

} // namespace

constinit const OptionFamily kItemOptions = kEntries;
