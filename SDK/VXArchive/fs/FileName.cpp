/*
 * Handles paths as text, without asking the disk: it converts attributes between DOS and Unix,
 * takes paths apart at their slashes and trims names. vxFileNameTrimPath picks the part of a path
 * to keep and hands it to vxFileNameTrimName. That resolves dots through splitResolvingDots and
 * rebuilds the path from what is left, passing each component except a leading drive through
 * appendTrimmed. No state is kept between calls: results go into the caller's string, and what was
 * changed comes back as VX_TRIM_* bits.
 */
#include <Arcavel/VXFileName.h>

#include "fs/PathText.h"

#include <Arcavel/VXException.h>
#include <Arcavel/VXStat.h>

#include <algorithm>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr auto npos = std::wstring_view::npos;

constexpr VXUINT32 kAllRead = S_IRUSR | S_IRGRP | S_IROTH;
constexpr VXUINT32 kAllWrite = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr VXUINT32 kAllSearch = S_IXUSR | S_IXGRP | S_IXOTH;

constexpr std::wstring_view kForbiddenOnDos = L"<>:\"*?|";

constexpr size_t kDosComponentLimit = 254;
constexpr size_t kUnixComponentLimit = 255;
constexpr size_t kDefaultComponentLimit = 65535;
/// A component that has to be cut ends this far below the limit, which leaves room to number it.
constexpr size_t kRoomBelowLimit = 3;
constexpr size_t kMaxParentCount = 0xFFFF;

// A folder also gets the search bits, without which nothing in it could be opened: writable, it
// has permissions 0777, while a read-only file has 0444.
VXUINT32 dosToUnix(VXUINT32 attributes)
{
    VXUINT32 mode = kAllRead;
    if (!(attributes & VX_ATTR_READ_ONLY))
        mode |= kAllWrite;
    if (attributes & VX_ATTR_NORMAL)
        mode |= S_IFREG;
    if (attributes & VX_ATTR_DIRECTORY)
        mode |= S_IFDIR | kAllSearch;
    return mode;
}

VXUINT32 unixToDos(VXUINT32 mode)
{
    VXUINT32 attributes = 0;
    if (mode & S_IFREG)
        attributes |= VX_ATTR_NORMAL;
    if (S_ISDIR(mode))
        attributes |= VX_ATTR_DIRECTORY;
    if (!(mode & kAllWrite))
        attributes |= VX_ATTR_READ_ONLY;
    return attributes;
}

/// The index behind the `count`-th slash, or npos when there are fewer.
size_t skipSlashes(std::wstring_view path, VXUINT32 count)
{
    size_t position = 0;
    for (; count > 0; --count) {
        const size_t slash = path.find(L'/', position);
        if (slash == npos)
            return npos;
        position = slash + 1;
    }
    return position;
}

std::wstring_view firstCharacters(VXCSTR text, VXUINT32 length)
{
    return text && length != VX_NPOS ? std::wstring_view(text, length) : vxView(text);
}

struct SplitPath {
    std::vector<std::wstring_view> folders;
    std::wstring_view last;
    size_t unresolvedParents = 0;
};

// Each ".." takes back the folder before it, or is counted when there is none: "../a/../../b"
// leaves no folders, "b" as last and 2 unresolved parents. A leading slash gives an empty folder,
// which is skipped, so the caller has to look for the root itself.
SplitPath splitResolvingDots(std::wstring_view path)
{
    SplitPath split;
    for (size_t slash; (slash = path.find(L'/')) != npos; path.remove_prefix(slash + 1)) {
        const std::wstring_view folder = path.substr(0, slash);
        if (folder.empty() || folder == L".")
            continue;
        if (folder != L"..")
            split.folders.push_back(folder);
        else if (split.folders.empty())
            ++split.unresolvedParents;
        else
            split.folders.pop_back();
    }
    split.last = path;
    return split;
}

bool isDriveLetter(std::wstring_view component)
{
    if (component.size() != 2 || component[1] != L':')
        return false;
    return (component[0] >= L'A' && component[0] <= L'Z') || (component[0] >= L'a' && component[0] <= L'z');
}

size_t componentLimit(VXUINT32 os)
{
    if (os & VX_OS_DOS_FAMILY)
        return kDosComponentLimit;
    return os & VX_OS_UNIX_FAMILY ? kUnixComponentLimit : kDefaultComponentLimit;
}

/// Returns the VX_TRIM_* bits of what had to be done to the component.
VXUINT32 appendTrimmed(std::wstring& path, std::wstring_view component, VXUINT32 os, VXUINT32 flags)
{
    // A path that ends in a slash has an empty last component, which vxFileNameReplaceInvalid
    // would reject for DOS.
    if (component.empty())
        return 0;
    VXUINT32 changes = 0;
    // A component right at the limit stays whole: for DOS, 254 characters are untouched, while 300
    // are cut to 251.
    if (const size_t limit = componentLimit(os); (flags & VX_TRIM_LIMIT_LENGTH) && component.size() > limit) {
        component = component.substr(0, limit - kRoomBelowLimit);
        changes |= VX_TRIM_LIMIT_LENGTH;
    }
    // Only the text appended now is searched for invalid characters. From the front, the colon of
    // a drive kept earlier would become an underscore.
    const size_t start = path.size();
    path += component;
    if (vxFileNameReplaceInvalid(&path[start], VX_NPOS, os) != 0)
        changes |= VX_TRIM_REPLACE_INVALID;
    return changes;
}

/// The rest of `path` when it lies below `base`, else all of it.
VXCSTR below(std::wstring_view base, VXCSTR path)
{
    if (!vxView(path).starts_with(base))
        return path;
    // A common beginning is not enough, as the match has to end where a component ends: "/a/b/c"
    // lies below "/a/b", but "/a/bc" does not.
    const VXCSTR rest = path + base.size();
    return base.ends_with(L'/') || *rest == L'/' || *rest == L'\0' ? rest : path;
}

} // namespace

VXUINT32 vxFileNameConvertAttributes(VXUINT32 attributes, VX_OS from, VX_OS to)
{
    if (from == to)
        return attributes;
    if ((from & VX_OS_DOS_FAMILY) && (to & VX_OS_UNIX_FAMILY))
        return dosToUnix(attributes);
    if ((from & VX_OS_UNIX_FAMILY) && (to & VX_OS_DOS_FAMILY))
        return unixToDos(attributes);
    return attributes;
}

void vxFileNameMakePath(VXString& path, VXCSTR folder, VXCSTR name)
{
    VX_RAISE_IF(!folder || !name, VX_E_INVALID_PARAMETER, "!path || !file");
    std::wstring joined = folder;
    if (!joined.empty())
        endInSlash(joined);
    joined += name;
    path = VXString(joined);
}

VXCSTR vxFileNameFindName(VXCSTR path, VXUINT32 length)
{
    VX_RAISE_IF(!path || length == 0, VX_E_INVALID_PARAMETER, "!path || !pathLen");
    std::wstring_view searched = firstCharacters(path, length);
    // Without its last character "a/b/" is searched as "a/b", so a closing slash does not hide the
    // name. The result then points at "b/" within the caller's text.
    if (searched.size() > 1)
        searched.remove_suffix(1);
    return path + folderPartOf(searched).size();
}

VXUINT32 vxFileNameGetPathComponentCount(VXCSTR path)
{
    const std::wstring_view text = vxView(path);
    // The last character is not counted, so a closing slash opens no further component: "a/b" and
    // "a/b/" both give 2.
    return text.empty() ? 0 : 1 + static_cast<VXUINT32>(std::count(text.begin(), text.end() - 1, L'/'));
}

// A component keeps the slash behind it: index 1 of "a/b/c" is "b/". With too few slashes
// `component` is emptied and the result is false.
VXBOOL vxFileNameGetPathComponent(VXString& component, VXCSTR path, VXUINT32 index)
{
    const std::wstring_view text = vxView(path);
    const size_t start = skipSlashes(text, index);
    const std::wstring_view rest = start == npos ? L"" : text.substr(start);
    const size_t slash = rest.find(L'/', 1);
    component = VXString(slash == npos ? rest : rest.substr(0, slash + 1));
    return start != npos;
}

VXBOOL vxFileNameGetPathComponents(VXString& leading, VXCSTR path, VXUINT32 count)
{
    const std::wstring_view text = vxView(path);
    // The last component may have no slash behind it, so asking for all of them takes the whole
    // text. Of "a/b/c", 2 gives "a/b/", 3 gives everything, and 4 gives an empty string and false.
    const size_t end = count == vxFileNameGetPathComponentCount(path) ? text.size() : skipSlashes(text, count);
    leading = VXString(text.substr(0, end == npos ? 0 : end));
    return end != npos;
}

void vxFileNameGetNameWithoutExtension(VXString& stem, VXCSTR name, VXUINT32 length, bool bareNamesToo)
{
    const std::wstring_view text = firstCharacters(name, length);
    const size_t nameStart = folderPartOf(text).size();
    const size_t dot = text.rfind(L'.');
    // The dot must lie in the name, so "a.b/c" stays whole. Without `bareNamesToo`, "x.txt" stays
    // whole too, while "d/x.txt" becomes "d/x".
    const bool cut = dot != npos && dot >= nameStart && (bareNamesToo || nameStart != 0);
    stem = VXString(cut ? text.substr(0, dot) : text);
}

// One underscore replaces one character, so the length holds and the text can be changed in place.
// Empty text is an error for DOS only.
VXUINT32 vxFileNameReplaceInvalid(VXSTR text, VXUINT32 length, VXUINT32 os)
{
    if (!(os & VX_OS_DOS_FAMILY))
        return 0;
    const size_t count = firstCharacters(text, length).size();
    VX_RAISE_IF(count == 0, VX_E_INVALID_PARAMETER, "!str || !len");
    VXUINT32 replaced = 0;
    for (size_t i = 0; i < count; ++i) {
        if (kForbiddenOnDos.find(text[i]) != npos) {
            text[i] = L'_';
            ++replaced;
        }
    }
    return replaced;
}

// A test that builds no new string. False may just mean undecided, as for DOS names and paths that
// begin at the root.
bool vxFileNameIsTrimmed(std::wstring_view path, VXUINT32 os, VXUINT32 flags)
{
    constexpr VXUINT32 kChangingFlags = VX_TRIM_REMOVE_DRIVE | VX_TRIM_LIMIT_LENGTH;
    if ((os & VX_OS_DOS_FAMILY) || (flags & kChangingFlags) || path.starts_with(L'/'))
        return false;
    if (path.ends_with(L'/'))
        path.remove_suffix(1);
    for (size_t start = 0;;) {
        const size_t slash = path.find(L'/', start);
        const std::wstring_view component = path.substr(start, slash == npos ? npos : slash - start);
        // An empty path is a component too, and stays empty.
        if ((component.empty() && !path.empty()) || component == L"." || component == L"..")
            return false;
        if (slash == npos)
            return true;
        start = slash + 1;
    }
}

// For "/C:/a/../b" with VX_TRIM_REMOVE_ROOT and VX_TRIM_REMOVE_DRIVE the new name is "b" and both
// bits are returned. Resolving "a/.." sets no bit.
VXUINT32 vxFileNameTrimName(VXString& newName, VXCSTR name, VXUINT32 os, VXUINT32 flags)
{
    VX_RAISE_IF(!name, VX_E_INVALID_PARAMETER, "!name");
    VX_RAISE_IF(newName.str() == name, VX_E_INVALID_PARAMETER, "newName.str() == name");

    const SplitPath split = splitResolvingDots(name);
    VXUINT32 result = 0;
    std::wstring path;
    if (*name == L'/' && (flags & VX_TRIM_REMOVE_ROOT))
        result |= VX_TRIM_REMOVE_ROOT;
    else if (*name == L'/')
        path += L'/';

    auto folder = split.folders.begin();
    if (folder != split.folders.end() && isDriveLetter(*folder)) {
        if (flags & VX_TRIM_REMOVE_DRIVE)
            result |= VX_TRIM_REMOVE_DRIVE;
        else
            path.append(*folder) += L'/';
        ++folder;
    }
    for (; folder != split.folders.end(); ++folder) {
        result |= appendTrimmed(path, *folder, os, flags);
        path += L'/';
    }
    result |= appendTrimmed(path, split.last, os, flags);

    // The bit reports a slash at the end even when the flags leave it in place.
    if (path.ends_with(L'/')) {
        result |= VX_TRIM_REMOVE_TRAILING_SLASH;
        if (flags & VX_TRIM_REMOVE_TRAILING_SLASH)
            path.pop_back();
    }
    newName = VXString(path);

    // The cap keeps the count within 16 bits before it is shifted. FileSearch::find shifts it back
    // to learn how far to climb.
    if (const auto parents = static_cast<VXUINT32>(std::min(split.unresolvedParents, kMaxParentCount)))
        result |= VX_TRIM_UNRESOLVED_PARENT | parents << VX_TRIM_PARENT_COUNT_SHIFT;
    return result;
}

// With VX_PATH_STORE_RELATIVE and base "/data/", "/data/a/b.txt" becomes "a/b.txt", while "/etc/x"
// lies outside and becomes "etc/x".
void vxFileNameTrimPath(VXString& trimmed, VX_PATH_STORE store, VXCSTR basePath, VXCSTR fullPath)
{
    VX_RAISE_IF(!fullPath, VX_E_INVALID_PARAMETER, "!fullPath");
    VXCSTR kept = fullPath;
    if (store == VX_PATH_STORE_NONE)
        kept = vxFileNameFindName(fullPath);
    else if (store == VX_PATH_STORE_RELATIVE || store == VX_PATH_STORE_SPECIFY)
        kept = below(vxView(basePath), fullPath);

    // vxFileNameTrimName refuses an output that is also its input, so the local result lets
    // `trimmed` hold the path being trimmed.
    VXString result;
    vxFileNameTrimName(result, kept, VX_OS_NONE, VX_TRIM_REMOVE_ROOT);
    trimmed = std::move(result);
}
