// The options that say how the archive as a whole is made.

#include "BREVIKC/options/ListFile.h"
#include "BREVIKC/options/handlers/Families.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXArchiveOptions.h>
#include <Arcavel/VXCompressProfile.h>

namespace {

constexpr std::size_t kMaxHeaderFileSize = 16384;
constexpr VXUINT64 kMinVolumeSize = 65536;
constexpr VXUINT64 kMaxVolumeSize = VXUINT32_MAX;

constexpr Keyword kArchiveTypes[] = {
    {"ARJ", VX_ARCHIVE_TYPE_ARJ},   {"BINHEX", VX_ARCHIVE_TYPE_HQX},  {"BZ", VX_ARCHIVE_TYPE_BZIP2},
    {"BZ2", VX_ARCHIVE_TYPE_BZIP2}, {"BZIP2", VX_ARCHIVE_TYPE_BZIP2}, {"CAB", VX_ARCHIVE_TYPE_CAB},
    {"GZIP", VX_ARCHIVE_TYPE_GZIP}, {"LZH", VX_ARCHIVE_TYPE_LZH},     {"PGP", VX_ARCHIVE_TYPE_OPENPGP},
    {"RAR", VX_ARCHIVE_TYPE_RAR},   {"TAR", VX_ARCHIVE_TYPE_TAR},     {"TBZ", VX_ARCHIVE_TYPE_TBZ},
    {"TGZ", VX_ARCHIVE_TYPE_TGZ},   {"UUE", VX_ARCHIVE_TYPE_UUE},     {"XXE", VX_ARCHIVE_TYPE_XXE},
    {"Z", VX_ARCHIVE_TYPE_Z},       {"ZIP", VX_ARCHIVE_TYPE_ZIP},
};

constexpr Keyword kEncodings[] = {
    {"BZ", VX_ARCHIVE_TYPE_BZIP2},  {"BZ2", VX_ARCHIVE_TYPE_BZIP2}, {"BZIP2", VX_ARCHIVE_TYPE_BZIP2},
    {"GZIP", VX_ARCHIVE_TYPE_GZIP}, {"UUE", VX_ARCHIVE_TYPE_UUE},   {"XXE", VX_ARCHIVE_TYPE_XXE},
};

template <VX_ARCHIVE_TYPE... Types>
constexpr VXUINT32 kTypeBits = (... | (1u << Types));

// By the type of the archive that holds the other, for every format that can be read.
constexpr VXUINT32 kEmbeddingDiscImage =
    kTypeBits<VX_ARCHIVE_TYPE_HIGH_SIERRA, VX_ARCHIVE_TYPE_ISO, VX_ARCHIVE_TYPE_UDF>;
constexpr VXUINT32 kAllEmbeddedTypes =
    kEmbeddingDiscImage |
    kTypeBits<VX_ARCHIVE_TYPE_7ZIP, VX_ARCHIVE_TYPE_ARJ, VX_ARCHIVE_TYPE_BZIP2, VX_ARCHIVE_TYPE_GZIP,
              VX_ARCHIVE_TYPE_HQX, VX_ARCHIVE_TYPE_LZH, VX_ARCHIVE_TYPE_OPENPGP, VX_ARCHIVE_TYPE_RAR,
              VX_ARCHIVE_TYPE_TAR, VX_ARCHIVE_TYPE_UUE, VX_ARCHIVE_TYPE_XXE, VX_ARCHIVE_TYPE_Z, VX_ARCHIVE_TYPE_ZIP>;

constexpr Keyword kEmbeddedTypes[] = {
    {"7Z", kTypeBits<VX_ARCHIVE_TYPE_7ZIP>, "-"},
    {"ARJ", kTypeBits<VX_ARCHIVE_TYPE_ARJ>, "-"},
    {"BINHEX", kTypeBits<VX_ARCHIVE_TYPE_HQX>, "-"},
    {"BZ", kTypeBits<VX_ARCHIVE_TYPE_BZIP2>, "-"},
    {"BZ2", kTypeBits<VX_ARCHIVE_TYPE_BZIP2>, "-"},
    {"BZIP2", kTypeBits<VX_ARCHIVE_TYPE_BZIP2>, "-"},
    {"GZIP", kTypeBits<VX_ARCHIVE_TYPE_GZIP>, "-"},
    {"HQX", kTypeBits<VX_ARCHIVE_TYPE_HQX>, "-"},
    {"ISO", kEmbeddingDiscImage, "-"},
    {"LZH", kTypeBits<VX_ARCHIVE_TYPE_LZH>, "-"},
    {"PGP", kTypeBits<VX_ARCHIVE_TYPE_OPENPGP>, "-"},
    {"RAR", kTypeBits<VX_ARCHIVE_TYPE_RAR>, "-"},
    {"TAR", kTypeBits<VX_ARCHIVE_TYPE_TAR>, "-"},
    {"UUE", kTypeBits<VX_ARCHIVE_TYPE_UUE>, "-"},
    {"XXE", kTypeBits<VX_ARCHIVE_TYPE_XXE>, "-"},
    {"Z", kTypeBits<VX_ARCHIVE_TYPE_Z>, "-"},
    {"ZIP", kTypeBits<VX_ARCHIVE_TYPE_ZIP>, "-"},
    {"ALL", kAllEmbeddedTypes},
    {"NONE", ~kAllEmbeddedTypes},
};

constexpr Keyword kOverwriteModes[] = {
    {"PROMPT", VX_OVERWRITE_PROMPT},
    {"ALL", VX_OVERWRITE_ALWAYS},
    {"NEVER", VX_OVERWRITE_NEVER},
    {"INCREMENT", VX_OVERWRITE_INCREMENT},
};

constexpr Keyword kCommentKinds[] = {
    {"NONE", 0},          {"UPDATE", COMMENT_UPDATED}, {"UNCHANGED", COMMENT_UNCHANGED}, {"FRESHEN", COMMENT_FRESHENED},
    {"ALL", COMMENT_ALL}, {"ADD", COMMENT_ADDED},
};

constexpr Keyword kAltStreamModes[] = {
    {"NONE", VX_ALT_STREAM_MODE_NONE},
    {"NATIVE", VX_ALT_STREAM_MODE_NATIVE},
    {"ALL", VX_ALT_STREAM_MODE_ALL},
};

constexpr Keyword kArchiveDates[] = {
    {"NONE", VX_ARCHIVE_DATE_NONE},
    {"NEWEST", VX_ARCHIVE_DATE_NEWEST},
    {"OLDEST", VX_ARCHIVE_DATE_OLDEST},
    {"RETAIN", VX_ARCHIVE_DATE_RETAIN},
};

constexpr Keyword kWipeMethods[] = {
    {"NONE", VX_FILE_WIPE_NONE},
    {"RANDOM", VX_FILE_WIPE_RANDOM},
    {"NSA", VX_FILE_WIPE_NSA},
    {"DOD5220", VX_FILE_WIPE_DOD5220},
};

constexpr Keyword kDiskFormats[] = {
    {"FORMAT", VX_DISK_FMT_FULL},
    {"QUICK", VX_DISK_FMT_QUICK},
    {"WIPE", VX_DISK_FMT_WIPE},
    {"NONE", VX_DISK_FMT_NONE},
};

constexpr Keyword kForceWords[] = {{"FORCE", true}, {"-FORCE", false}};

/// The bytes that fit on diskettes, removable disks and CDs.
constexpr Keyword kMedia[] = {
    {"360", 362'496},    {"720", 730'112},      {"1.2", 1'213'952},   {"1.44", 1'457'664},
    {"2.88", 2'915'328}, {"95.7", 100'431'872}, {"650", 681'574'400}, {"700", 734'003'200},
};

VXUINT32 chooseArchiveType(ZipOptions& options, const char* value)
{
    return readKeyword(value, kArchiveTypes, options.archiveType);
}

VXUINT32 setArchiveEachDestination(ZipOptions& options, const char* value)
{
    FileSystem::getFullPathNoResolveLinks(options.archiveEachDestination, VXString(value));
    if (!options.archiveEachDestination.endsWith(L'/'))
        options.archiveEachDestination += L'/';
    return 0;
}

VXUINT32 overwrite(ZipOptions& options, const char* value)
{
    VX_OVERWRITE& mode = options.archiveEach ? options.overwriteMode2 : options.overwriteMode;
    mode = VX_OVERWRITE_ALWAYS;
    return readKeyword(value, kOverwriteModes, mode);
}

VXUINT32 overwriteByDefault(ZipOptions& options, const char*)
{
    return overwrite(options, options.archiveEach ? "INCREMENT" : "PROMPT");
}

VXUINT32 askForComments(ZipOptions& options, const char* value)
{
    if (options.command == CMD_COMMENT) {
        options.commentMask = 0;
        return 0;
    }
    options.commentMask = COMMENT_ADDED;
    const VXUINT32 status = readKeyword(value, kCommentKinds, options.commentMask);
    options.setOptInt32(VX_OPT_COMMENT_MASK, options.commentMask);
    return status;
}

VXUINT32 chooseEmbeddedTypes(ZipOptions& options, const char* value)
{
    for (const std::string_view element : splitList(value)) {
        VXUINT32 types = 0;
        if (const VXUINT32 status = vxSearchOption(element, kEmbeddedTypes, types))
            return element.starts_with('-') ? status : ERR_UNKNOWN_SUB_OPTION;
        const bool excludes = isComplement(types);
        options.embeddedTypes = excludes ? options.embeddedTypes & types : options.embeddedTypes | types;
        options.embeddedTypes2 = excludes ? options.embeddedTypes2 | ~types : options.embeddedTypes2 & ~types;
    }
    return 0;
}

template <bool On>
VXUINT32 switchEmbedded(ZipOptions& options, const char*)
{
    options.embedded = On;
    options.setOptInt32(VX_OPT_EMBEDDED, On);
    options.optionData->setEmbedArchiveTypes(On ? options.embeddedTypes : 0, On ? options.embeddedTypes2 : 0);
    return 0;
}

VXUINT32 encode(ZipOptions& options, const char* value)
{
    if (options.isPGP())
        return store<VX_OPT_PGP_ARMOR, true>(options, value);
    if (const VXUINT32 status = ifValue<storeKeyword<VX_OPT_ENCODE, kEncodings>>(options, value))
        return status;
    options.encode = true;
    options.switchOpt(VX_OPT_ENCODE, true);
    return 0;
}

VXUINT32 encodeNothing(ZipOptions& options, const char* value)
{
    if (options.isPGP())
        return store<VX_OPT_PGP_ARMOR, false>(options, value);
    options.encode = false;
    options.resetOpt(VX_OPT_ENCODE);
    return 0;
}

VXUINT32 span(ZipOptions& options, const char* value)
{
    for (const std::string_view element : splitList(value)) {
        VXUINT32 number = 0;
        if (vxSearchOption(element, kDiskFormats, number) == 0) {
            options.setOptInt32(VX_OPT_DISK_FORMAT, number);
        } else if (vxSearchOption(element, kForceWords, number) == 0) {
            options.setOptInt32(VX_OPT_FORCE_SPAN, number);
        } else if (vxSearchOption(element, kMedia, number) == 0) {
            options.optionData->setInt64(VX_OPT_SEGMENT_SIZE, number);
        } else {
            // The size is read from the rest of the list, so one without a unit must come last.
            const auto size = parseSizeValue(element.data());
            if (!size || *size < kMinVolumeSize || *size > kMaxVolumeSize)
                return ERR_UNKNOWN_SUB_OPTION;
            options.optionData->setInt64(VX_OPT_SEGMENT_SIZE, *size);
        }
    }
    return 0;
}

VXUINT32 chooseAltStreams(ZipOptions& options, const char* value)
{
    options.altStreamMode = VX_ALT_STREAM_MODE_NATIVE;
    const VXUINT32 status = readKeyword(value, kAltStreamModes, options.altStreamMode);
    options.altStream = options.altStreamMode != VX_ALT_STREAM_MODE_NONE;
    return status;
}

bool policyNeedsModernFormat(const ZipOptions& options)
{
    const auto* profile = options.getOptObject<VXCompressProfile>(VX_OPT_COMPRESS_PROFILE);
    if (options.isLocked(VX_LOCK_COMPRESS_PROFILE) && profile) {
        const VX_COMPRESS_METHOD method = profile->getCompressMethod().getMethodID();
        if (method != VX_COMPRESS_METHOD_STORE && method != VX_COMPRESS_METHOD_DEFLATE)
            return true;
    }

    const ProfileIds& ids = options.profileIds();
    const auto lockedOn = [&](VX_LOCK lock, VX_OPTION_ID id) { return options.isLocked(lock) && options.isOptOn(id); };
    const bool strongCipher = options.isLocked(VX_LOCK_ENCRYPT_ALGORITHM) &&
                              options.getOptInt32(ids.algorithm) > VX_ENCRYPT_METHOD_TRADITIONAL;
    const bool strongEncryption = strongCipher || lockedOn(VX_LOCK_ENCRYPT_OPTIONS, ids.toRecipients) ||
                                  lockedOn(VX_LOCK_ENCRYPT_DIRECTORY, VX_OPT_ENCRYPT_DIRECTORY);
    return (lockedOn(VX_LOCK_ENCRYPT, ids.algorithm) && strongEncryption) ||
           lockedOn(VX_LOCK_SIGN, VX_OPT_SIGN_METHODS);
}

VXUINT32 stayCompatible(ZipOptions& options, const char*)
{
    if (policyAllows(OPT_204, policyNeedsModernFormat(options), true))
        options.setOptInt32(VX_OPT_LEGACY_COMPATIBLE, true);
    return 0;
}

VXUINT32 moveFiles(ZipOptions& options, const char* value)
{
    if (!policyAllows(OPT_MOVE, options.isLocked(VX_LOCK_MOVE), !options.move))
        return 0;
    return setBoth<&ZipOptions::move, VX_OPT_MOVE, true>(options, value);
}

VXUINT32 shred(ZipOptions& options, const char* value)
{
    VXUINT32 method = VX_FILE_WIPE_NSA;
    if (const VXUINT32 status = readKeyword(value, kWipeMethods, method))
        return status;
    storeUnlessLocked(options, OPT_SHRED, options.isLocked(VX_LOCK_FILE_WIPE), VX_OPT_FILE_WIPE, method);
    return 0;
}

/// Takes the value, or the file that it names, as the archive's comment. False when that file cannot be read.
bool readHeader(ZipOptions& options, const char* value, bool report)
{
    const auto file = listFileOf(options, value);
    const auto text = file ? readSubOptionFile(*file, kMaxHeaderFileSize, report) : value;
    options.subOptionFileText = VXString(text.value_or(""));
    return text.has_value();
}

VXUINT32 setHeader(ZipOptions& options, const char* value)
{
    if (!value) {
        options.header = true;
        return 0;
    }
    if (readHeader(options, value, true)) {
        options.header = true;
        options.switchOpt(VX_OPT_HEADER, true);
    }
    return storeText<VX_OPT_HEADER>(options, value);
}

constexpr OptionEntry kEntries[] = {
    {OPT_204, stayCompatible, restore<VX_OPT_LEGACY_COMPATIBLE>},
    {OPT_ALGSTREAM, assign<&ZipOptions::algStream, true>},
    {OPT_ALTSTREAM, chooseAltStreams,
     sequence<assign<&ZipOptions::altStream, false>, assign<&ZipOptions::altStreamMode, VX_ALT_STREAM_MODE_NATIVE>>},
    {OPT_ARCHIVEDATE, ifValue<storeKeyword<VX_OPT_ARCHIVE_DATE, kArchiveDates>>, restore<VX_OPT_ARCHIVE_DATE>},
    {OPT_ARCHIVEEACH, sequence<assign<&ZipOptions::archiveEach, true>, ifValue<setArchiveEachDestination>>},
    {OPT_ARCHIVETYPE, chooseArchiveType},
    {OPT_COMMENT, askForComments, sequence<assign<&ZipOptions::commentMask, 0u>, store<VX_OPT_COMMENT_MASK, 0>>},
    {OPT_EMBEDDED, sequence<ifValue<chooseEmbeddedTypes>, switchEmbedded<true>>, switchEmbedded<false>},
    {OPT_ENCODE, encode, encodeNothing},
    {OPT_HEADER, setHeader,
     sequence<assign<&ZipOptions::header, false>, assignText<&ZipOptions::subOptionFileText>, restore<VX_OPT_HEADER>>},
    {OPT_MOVE, moveFiles, unlessLocked<VX_LOCK_MOVE, setBoth<&ZipOptions::move, VX_OPT_MOVE, false>>},
    {OPT_MOVEARCHIVE, setBoth<&ZipOptions::moveArchive, VX_OPT_MOVE_ARCHIVE, true>,
     setBoth<&ZipOptions::moveArchive, VX_OPT_MOVE_ARCHIVE, false>},
    {OPT_NOARCHIVEEXTENSION,
     sequence<assign<&ZipOptions::archiveExtension, false>, store<VX_OPT_NO_ARCHIVE_EXTENSION, true>>,
     sequence<assign<&ZipOptions::archiveExtension, true>, store<VX_OPT_NO_ARCHIVE_EXTENSION, false>>},
    {OPT_NOFIX, sequence<assign<&ZipOptions::autoFix, false>, store<VX_OPT_NO_FIX, true>>,
     sequence<assign<&ZipOptions::autoFix, true>, store<VX_OPT_NO_FIX, false>>},
    {OPT_OVERWRITE, overwrite, overwriteByDefault},
    {OPT_SHRED, shred, unlessLocked<VX_LOCK_FILE_WIPE, restore<VX_OPT_FILE_WIPE>>},
    {OPT_SPAN, ifValue<span>, restore<VX_OPT_FORCE_SPAN, VX_OPT_DISK_FORMAT, VX_OPT_SEGMENT_SIZE>},
    {OPT_STREAM, store<VX_OPT_STREAM, true>, restore<VX_OPT_STREAM>},
    {OPT_TEMP, storeText<VX_OPT_TEMP_PATH>, storeText<VX_OPT_TEMP_PATH>},
};

} // namespace

constinit const OptionFamily kArchiveOptions = kEntries;

void loadConfiguredHeader(ZipOptions& options, bool report)
{
    options.header = options.isOptOn(VX_OPT_HEADER);
    const VXCSTR text = options.getOptString(VX_OPT_HEADER);
    if (options.header && text && !readHeader(options, vxNarrow(text).c_str(), report)) {
        options.header = false;
        options.switchOpt(VX_OPT_HEADER, false);
    }
}
