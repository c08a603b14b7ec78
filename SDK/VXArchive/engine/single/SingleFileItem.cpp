/*
 * Settles the name and status of the item in a single-file archive, falling back to "data" or to
 * plain file attributes when the source offers nothing usable.
 */
#include "engine/single/SingleFileItem.h"

#include <Arcavel/VXFileName.h>
#include <Arcavel/VXStream.h>

#include <algorithm>

#include <sys/stat.h>

namespace {

constexpr VXUINT32 kPlainFileMode = S_IFREG | S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;

// Judges only the last component, but returns the whole path or replaces it whole.
VXString orDefault(const VXString& path)
{
    const std::wstring_view name = vxFileNameFindName(path.c_str());
    return name.empty() || name == L"." || name == L".." ? VXString(L"data") : path;
}

} // namespace

VXString vxTrimStoredName(VXCSTR name)
{
    VXString trimmed;
    if (!vxView(name).empty()) {
        vxFileNameTrimName(trimmed, name, VX_OS_HOST,
                           VX_TRIM_REMOVE_ROOT | VX_TRIM_REMOVE_TRAILING_SLASH | VX_TRIM_REPLACE_INVALID);
    }
    return orDefault(trimmed);
}

VXString vxDeriveItemName(VXCSTR archiveName, std::initializer_list<std::wstring_view> own,
                          std::initializer_list<std::wstring_view> ofTar)
{
    const std::wstring_view name = archiveName ? vxFileNameFindName(archiveName) : L"";
    // Without a dot `rfind` gives `npos`, which `min` cuts to the length: the stem is then the
    // full name and the extension empty.
    const size_t dot = std::min(name.rfind(L'.'), name.size());
    const VXString stem(name.substr(0, dot));
    const VXString extension = VXString(name.substr(dot)).toLower();

    if (std::ranges::count(ofTar, extension.view()) > 0)
        return stem + L".tar";
    // With ".gz" in `own`, "notes.gz" gives "notes", and ".gz" alone gives "data".
    if (name.empty() || std::ranges::count(own, extension.view()) > 0)
        return orDefault(stem);
    return VXString(name) + L".out";
}

VXStat vxStatOfArchiveFile(VXStream* archive)
{
    VXStat stat(nullptr, VX_STAT_NONE);
    archive->getStat(&stat);
    // A mode of 0 fails this test too, so it also ends up as 0644.
    if (!S_ISREG(stat.getMode())) {
        stat.setUsageMask(stat.getUsageMask() & VX_STAT_NAME);
        stat.setAttributes(vxAttributesOfMode(kPlainFileMode));
    }
    return stat;
}
