#include "BREVIKC/options/ZipOptions.h"
#include "engine/WorkerThread.h"

#include "text/TextFormat.h"

#include <algorithm>

VXPtr<ZipOptions> g_pOptions;

namespace {

constexpr ProfileIds kZipIds{
    VX_OPT_ENCRYPT_ALGORITHM,     VX_OPT_ENCRYPT_KEY_LENGTH, VX_OPT_ENCRYPT_OPTIONS, VX_OPT_ENCRYPT_WITH_PASSPHRASE,
    VX_OPT_ENCRYPT_TO_RECIPIENTS, VX_OPT_RECIPIENTS,         VX_OPT_SIGN_HASH,       VX_OPT_SIGN_CERTIFICATE,
    VX_OPT_VERIFY_SIGNERS,
};

constexpr ProfileIds kOpenPGPIds{
    VX_OPT_PGP_ENCRYPT_ALGORITHM,
    VX_OPT_PGP_ENCRYPT_KEY_LENGTH,
    VX_OPT_PGP_ENCRYPT_OPTIONS,
    VX_OPT_PGP_ENCRYPT_WITH_PASSPHRASE,
    VX_OPT_PGP_ENCRYPT_TO_RECIPIENTS,
    VX_OPT_PGP_RECIPIENTS,
    VX_OPT_PGP_SIGN_HASH,
    VX_OPT_PGP_SIGN_CERTIFICATE,
    VX_OPT_PGP_VERIFY_SIGNERS,
};

struct ArchiveTypeNames {
    VXUINT32 type;
    VXCSTR extension;
    VXCSTR name;
};

constexpr ArchiveTypeNames kArchiveTypes[] = {
    {VX_ARCHIVE_TYPE_ZIP, L"zip", L"ZIP"},     {VX_ARCHIVE_TYPE_ZIP_LOCAL, L"zip", L"ZIP"},
    {VX_ARCHIVE_TYPE_BZIP2, L"bz2", L"BZIP2"}, {VX_ARCHIVE_TYPE_CAB, L"cab", L"CAB"},
    {VX_ARCHIVE_TYPE_GZIP, L"gz", L"GZIP"},    {VX_ARCHIVE_TYPE_TAR, L"tar", L"TAR"},
    {VX_ARCHIVE_TYPE_RAR, L"rar", L"RAR"},     {VX_ARCHIVE_TYPE_LZH, L"lzh", L"LZH"},
    {VX_ARCHIVE_TYPE_ARJ, L"arj", L"ARJ"},     {VX_ARCHIVE_TYPE_UUE, L"uue", L"UUE"},
    {VX_ARCHIVE_TYPE_XXE, L"xxe", L"XXE"},     {VX_ARCHIVE_TYPE_HQX, L"hqx", L"HQX"},
    {VX_ARCHIVE_TYPE_Z, L"z", L"Z"},           {VX_ARCHIVE_TYPE_7ZIP, L"7z", L"7ZIP"},
    {VX_ARCHIVE_TYPE_ISO, L"iso", L"ISO"},     {VX_ARCHIVE_TYPE_OPENPGP, L"pgp", L"OpenPGP"},
    {VX_ARCHIVE_TYPE_TBZ, L"tbz", L"TBZ"},     {VX_ARCHIVE_TYPE_TGZ, L"tgz", L"TGZ"},
};

/// The bit of the extra lock word that does for OpenPGP what `lock` does for ZIP, or 0.
VXUINT32 openPGPTwin(VX_LOCK lock)
{
    switch (lock) {
    case VX_LOCK_ENCRYPT_ALGORITHM:
        return VX_LOCK_EXTRA_PGP_ENCRYPT_ALGORITHM;
    case VX_LOCK_ENCRYPT_OPTIONS:
        return VX_LOCK_EXTRA_PGP_ENCRYPT_OPTIONS;
    case VX_LOCK_SIGN_HASH:
        return VX_LOCK_EXTRA_PGP_SIGN_HASH;
    default:
        return 0;
    }
}

VXString orQuestionMark(const VXString& text)
{
    return text.isEmpty() ? L"?" : text;
}

} // namespace

ZipOptions::ZipOptions(VXSession* runSession, PARSE_MODE mode)
    : session(runSession), parseMode(mode), optionData(vxCreateCLIOptionData(runSession))
{
    threadCount = vxGetCPUCount();
}

ZipOptions::~ZipOptions() = default;

bool ZipOptions::isCommand(std::initializer_list<OptionId> commands) const
{
    return std::ranges::find(commands, command) != commands.end();
}

bool ZipOptions::isFileCommand() const
{
    if (command == CMD_ADD)
        return !isOptionSpecified(OPT_LISTFILE);
    return !isCommand({CMD_CONFIGURATION, CMD_DEFAULT, CMD_GROUPADD, CMD_GROUPDETAIL, CMD_GROUPLIST, CMD_GROUPREMOVE,
                       CMD_HELP, CMD_LISTCERTIFICATES, CMD_LISTCRYPTALGORITHMS, CMD_LISTHASHALGORITHMS,
                       CMD_LISTSFXTYPES, CMD_MACHINEINFO, CMD_OPENSSLCOPYRIGHT, CMD_VERSION});
}

bool ZipOptions::isModifyCommand() const
{
    return isCommand({CMD_ADD, CMD_COMMENT, CMD_DELETE, CMD_HEADER, CMD_SIGN});
}

bool ZipOptions::isReadCommand() const
{
    if (command == CMD_ADD)
        return getOptInt32(VX_OPT_ADD_MODE) == VX_ADD_MODE_FRESHEN;
    return isCommand({CMD_COMMENT, CMD_CONSOLE, CMD_DELETE, CMD_EXTRACT, CMD_FIX, CMD_HEADER, CMD_MESSAGEDIGEST,
                      CMD_PRINT, CMD_SFX, CMD_SIGN, CMD_TEST, CMD_VERIFYENCRYPTION, CMD_VIEW});
}

bool ZipOptions::isOptOn(VXUINT32 id) const
{
    VXUINT32 status = optionData->getInt32(id, nullptr);
    if (status & VX_STATUS_NOT_HANDLED)
        status = optionData->getString(id, nullptr);
    return (status & VX_STATUS_ON) != 0;
}

VXUINT32 ZipOptions::getOptInt32(VXUINT32 id) const
{
    VXUINT32 value = 0;
    optionData->getInt32(id, &value);
    return value;
}

VXUINT64 ZipOptions::getOptInt64(VXUINT32 id) const
{
    VXUINT64 value = 0;
    optionData->getInt64(id, &value);
    return value;
}

VXCSTR ZipOptions::getOptString(VXUINT32 id) const
{
    VXCSTR text = nullptr;
    optionData->getString(id, &text);
    return text;
}

std::vector<VXString> ZipOptions::getOptStrings(VXUINT32 id) const
{
    std::vector<VXString> items;
    VXCSTR item = nullptr;
    for (VXUINT32 index = 0; optionData->getStringItem(id, index, &item) == 0; ++index)
        items.emplace_back(item);
    return items;
}

const ProfileIds& ZipOptions::profileIds() const
{
    return isPGP() ? kOpenPGPIds : kZipIds;
}

bool ZipOptions::isLocked(VX_LOCK lock) const
{
    if (policyLockFlags & lock)
        return true;
    const auto* groupedLocks = vx_qi<VXPolicyData2>(policy);
    return isPGP() && groupedLocks && (groupedLocks->getLockGroupFlags(VX_LOCK_GROUP_EXTRA) & openPGPTwin(lock));
}

bool ZipOptions::isOptLocked(VX_OPTION_ID id) const
{
    const auto* locks = vx_qi<VXPolicyData3>(policy);
    return locks && (locks->getLockStatus(id) & VX_STATUS_LOCKED);
}

VXCertificateStorePtr ZipOptions::getContingencyKeyStore() const
{
    return policy ? policy->getContingencyKeyStore() : nullptr;
}

void ZipOptions::initSubstitution()
{
    if (isSubstitution())
        dateText.init(VXDate::currentTime());
}

VXString ZipOptions::substitute(VXString name, VXCSTR archivePath) const
{
    if (isSubstitution())
        dateText.makeName(name, VXString(jobId), archivePath);
    return name;
}

void ZipOptions::performSetOwner(VXStat& stat) const
{
    if (ownerUidGiven)
        stat.setUserID(ownerUid);
    if (ownerGidGiven)
        stat.setGroupID(ownerGid);
}

void ZipOptions::setSfxNameFromZIP(VXCSTR archive)
{
    VXString stem;
    vxFileNameGetNameWithoutExtension(stem, archive);
    sfxName = stem + L".exe";
}

VXString ZipOptions::formatDate(const VXDate& date, bool longForm) const
{
    if (localeDates) {
        VXString text;
        const VXUINT16 form = longForm ? VX_TEXT_DATE_LONG : VX_TEXT_DATE_SHORT;
        vxTextToString(&m_formatter, text, date, form | VX_TEXT_NO_TIME | VX_TEXT_SHORT_AM_PM);
        return orQuestionMark(text);
    }

    std::tm fields{};
    if (!date.getLocalTm(&fields))
        return L"--/--/----";
    constexpr std::size_t kLongestDate = 100;
    std::array<char, kLongestDate> text;
    const std::size_t length =
        std::strftime(text.data(), text.size(), longForm ? "%A, %B %d, %Y" : "%m/%d/%Y", &fields);
    return VXString(std::string_view(text.data(), length));
}

VXString ZipOptions::formatTime(const VXDate& date, bool withSeconds) const
{
    if (localeDates) {
        VXString text;
        const VXUINT16 form = withSeconds ? 0 : VX_TEXT_NO_SECONDS;
        vxTextToString(&m_formatter, text, date, form | VX_TEXT_DATE_SHORT | VX_TEXT_NO_DATE | VX_TEXT_SHORT_AM_PM);
        return orQuestionMark(text);
    }

    std::tm fields{};
    if (!date.getLocalTm(&fields))
        return withSeconds ? L"--:--:-- " : L"--:-- ";
    constexpr int kNoon = 12;
    const int hour = fields.tm_hour > kNoon ? fields.tm_hour - kNoon : fields.tm_hour;
    const VXCSTR suffix = fields.tm_hour < kNoon ? L"a" : L"p";
    if (!withSeconds)
        return vxTextFormatted(&m_formatter, L"%1!2lu!:%2!02lu!%3!s!", hour, fields.tm_min, suffix);
    return vxTextFormatted(&m_formatter, L"%1!2lu!:%2!02lu!:%3!02lu!%4!s!", hour, fields.tm_min, fields.tm_sec, suffix);
}

VXString ZipOptions::formatSize(VXUINT64 size) const
{
    VXString text;
    return m_formatter.sizeToString(text, size, VX_TEXT_SIZE_FIXED_WIDTH);
}

VXCSTR getArchiveTypeName(VXUINT32 type, bool extension)
{
    const auto row = std::ranges::find(kArchiveTypes, type, &ArchiveTypeNames::type);
    if (row == std::end(kArchiveTypes))
        return nullptr;
    return extension ? row->extension : row->name;
}
