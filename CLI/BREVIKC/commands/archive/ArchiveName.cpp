#include "BREVIKC/commands/archive/ArchiveName.h"

#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/options/ZipOptions.h"

#include <Arcavel/VXArchiveFactory.h>

#include <algorithm>

namespace {

constexpr VX_ARCHIVE_TYPE kWritableTypes[] = {
    VX_ARCHIVE_TYPE_ZIP, VX_ARCHIVE_TYPE_BZIP2,   VX_ARCHIVE_TYPE_GZIP, VX_ARCHIVE_TYPE_TAR, VX_ARCHIVE_TYPE_UUE,
    VX_ARCHIVE_TYPE_XXE, VX_ARCHIVE_TYPE_OPENPGP, VX_ARCHIVE_TYPE_TBZ,  VX_ARCHIVE_TYPE_TGZ,
};

constexpr VXCHAR kSfxExtension[] = L".exe";

bool isWritable(VX_ARCHIVE_TYPE type)
{
    return std::ranges::count(kWritableTypes, type) != 0;
}

bool isSfxExtension(const VXString& extension)
{
    return extension.compareToIgnoreCase(kSfxExtension) == 0;
}

/// The format that the extension names, if the command can use it and the user has not chosen another.
VX_ARCHIVE_TYPE acceptExtension(const ZipOptions& options, const VXString& extension)
{
    const auto isUsable = [&](VX_ARCHIVE_TYPE type) {
        return type != VX_ARCHIVE_TYPE_UNKNOWN && (!options.isModifyCommand() || isWritable(type));
    };
    const VX_ARCHIVE_TYPE named = vxDetectArchiveFileExt(extension);
    const bool isChosen = options.isOptionSpecified(OPT_ARCHIVETYPE) && isUsable(options.archiveType);
    if (isUsable(named) && (!isChosen || named == options.archiveType))
        return named;
    return isSfxExtension(extension) ? VX_ARCHIVE_TYPE_ZIP : VX_ARCHIVE_TYPE_UNKNOWN;
}

/// The name as the user gave it, where it names an existing file that a command should take before the one with the
/// extension added: an archive, or any file for a command that only reads and finds no file of the longer name.
bool takesNameAsGiven(const ZipOptions& options, const VXString& name, const VXString& extended)
{
    if (hasWildCard(name.view()))
        return false;
    if (isArchiveFile(options, name))
        return true;
    return options.isReadCommand() && isRegularFile(name) && !entryExists(extended);
}

/// With its dot; empty when the name is complete.
VXString getMissingExtension(const ZipOptions& options, const VXString& extension, VX_ARCHIVE_TYPE named)
{
    if (options.sfx && options.command == CMD_SFX)
        return extension.isEmpty() ? L".zip" : L"";
    if (options.sfx)
        return isSfxExtension(extension) ? L"" : kSfxExtension;
    const VXCSTR own = named == VX_ARCHIVE_TYPE_UNKNOWN ? getWrittenExtension(options, options.archiveType) : nullptr;
    return own ? VXString(L".") + own : L"";
}

} // namespace

bool isArchiveFile(const ZipOptions& options, const VXString& path)
{
    return isRegularFile(path) && vxDetectArchiveFile(options.session, path, nullptr) != VX_ARCHIVE_TYPE_UNKNOWN;
}

ArchiveName parseName(const ZipOptions& options, const VXString& name)
{
    ArchiveName result{name, options.archiveType};
    // A stream has no name that an extension could be added to.
    if (name.isEmpty() || name == kStandardStream)
        return result;

    const VXString extension(getExtension(name.view()));
    VX_ARCHIVE_TYPE named = VX_ARCHIVE_TYPE_UNKNOWN;
    if (!options.archiveExtension || options.command == CMD_ENCODE) {
        if (!extension.isEmpty() && !options.isOptionSpecified(OPT_ARCHIVETYPE))
            named = vxDetectArchiveFileExt(extension);
    } else {
        if (!extension.isEmpty())
            named = acceptExtension(options, extension);
        VXString missing = getMissingExtension(options, extension, named);
        result.path += missing;
        if (extension.isEmpty() && !entryExists(result.path) && entryExists(name + missing.toUpper()))
            result.path = name + missing;
        // An existing archive is known by its content, so its name need not say what it is.
        if (!missing.isEmpty() && !options.sfx) {
            if (takesNameAsGiven(options, name, result.path))
                result.path = name;
            else if (hasWildCard(name.view()))
                result.pattern = name;
        }
    }
    if (named != VX_ARCHIVE_TYPE_UNKNOWN)
        result.type = named;
    return result;
}

VXCSTR getWrittenExtension(const ZipOptions& options, VX_ARCHIVE_TYPE type)
{
    if (type == VX_ARCHIVE_TYPE_OPENPGP && options.isOptOn(VX_OPT_PGP_ARMOR))
        return L"asc";
    return isWritable(type) ? getArchiveTypeName(type, true) : nullptr;
}
