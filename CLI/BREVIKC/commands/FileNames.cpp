/*
 * Answers questions about names, first as plain text and then against the file system. The text
 * helpers share one rule, that a backslash makes the next character literal, so escaping and
 * unescaping have to change together with the wildcard test. Among the lookups, entryExists sees a
 * link itself, while isRegularFile and identityOf follow it. leadsAnywhere joins both halves: it
 * tries the literal name and starts a search only if that finds nothing.
 */
#include "BREVIKC/commands/FileNames.h"

#include "fs/FileSystem.h"

#include <Arcavel/VXFileSearch.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr VXCHAR kEscape = L'\\';

constexpr bool isWildCard(VXCHAR character)
{
    return character == L'*' || character == L'?';
}

} // namespace

bool hasWildCard(std::wstring_view text)
{
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Steps over the escaped character: "a\*" has no wildcard, but "a\\*" has one, since the
        // first backslash uses up the second. A backslash at the end just ends the loop.
        if (text[index] == kEscape)
            ++index;
        else if (isWildCard(text[index]))
            return true;
    }
    return false;
}

VXString escapeWildCards(std::wstring_view name)
{
    std::wstring pattern;
    for (const VXCHAR character : name) {
        // The backslash needs escaping too, or unescapeWildCards would swallow it: the name "a*\b"
        // becomes "a\*\\b" and comes back unchanged.
        if (character == kEscape || isWildCard(character))
            pattern += kEscape;
        pattern += character;
    }
    return VXString(pattern);
}

VXString unescapeWildCards(std::wstring_view pattern)
{
    std::wstring name;
    for (std::size_t index = 0; index < pattern.size(); ++index) {
        // The increment moves on to the escaped character, which is then copied; a lone backslash
        // at the end is dropped.
        if (pattern[index] != kEscape || ++index < pattern.size())
            name += pattern[index];
    }
    return VXString(name);
}

std::wstring_view getExtension(std::wstring_view name)
{
    const std::size_t last = name.find_last_of(L"./\\");
    // "a.tar.gz" gives ".gz", "x." gives ".", and "dir.d/file" gives nothing because its last
    // separator is the slash. The result points into the caller's text and must not outlive it.
    return last != name.npos && name[last] == L'.' ? name.substr(last) : std::wstring_view();
}

VXString getFolderOf(std::wstring_view path)
{
    // Without a slash, rfind returns npos, and adding 1 wraps it to 0, which gives an empty
    // folder.
    return VXString(path.substr(0, path.rfind(L'/') + 1));
}

VXString withTrailingSlash(VXString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(L'/'))
        folder += L'/';
    return folder;
}

int refusalToMakeBeside(const VXString& path)
{
    const VXString folder = getFolderOf(path.view());
    // An empty folder means the current one. Making and renaming a file needs both write and
    // search permission on the folder.
    if (access(vxNarrow(folder.isEmpty() ? VXString(L".") : folder).c_str(), W_OK | X_OK) == 0 || errno == ENOENT)
        return 0;
    return errno;
}

bool entryExists(VXCSTR name)
{
    return name && FileSystem::getFileIdentity(name, FileSystem::Links::keep);
}

bool isRegularFile(const VXString& path)
{
    struct stat status {};
    return stat(vxNarrow(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<VXFileIdentity> identityOf(VXCSTR name)
{
    return FileSystem::getFileIdentity(name, FileSystem::Links::follow);
}

bool isSameFile(VXCSTR a, VXCSTR b)
{
    const std::optional<VXFileIdentity> first = identityOf(a);
    // Two missing files would compare equal as empty optionals, so the first has to exist.
    return first && first == identityOf(b);
}

bool leadsAnywhere(const VXString& name, bool recurse)
{
    if (entryExists(unescapeWildCards(name.view())))
        return true;
    // A plain name that is not there can still turn up in a subfolder, but only when recursing.
    if (!recurse && !hasWildCard(name.view()))
        return false;
    const VXFileSearchPtr search = vxCreateFileSearch(nullptr);
    search->find(name, VX_SEARCH_FOLDERS | (recurse ? VX_SEARCH_RECURSE : 0), nullptr, nullptr);
    return search->getCount() != 0;
}

VXUINT32 getTypesLeftOut(const VXItemFilter& selection, VXCSTR name)
{
    VXStat entry;
    if (!(selection.getUsageMask() & VX_FILTER_USAGE_INCLUDE_TYPES) || !FileSystem::getEntryStat(entry, name))
        return 0;
    // This filter holds nothing but the types, so a match means that something else in the
    // selection turned the entry away.
    const VXItemFilterPtr types = vxCreateItemFilter();
    types->setIncludeFileTypes(selection.getIncludeFileTypes());
    if (types->isMatch(entry))
        return 0;
    const VXUINT32 own =
        vxFileTypeOfMode(entry.getMode()) | (entry.getAttributes() & VX_ATTR_HIDDEN ? VX_FILE_TYPE_HIDDEN : 0);
    // Keeps the bits the entry has and the selection lacks: own bits 5 against included bits 1
    // leave 4.
    return own & ~selection.getIncludeFileTypes();
}
