#include "BREVIKC/commands/FileNames.h"

#include "fs/FileSystem.h"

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
        if (character == kEscape || isWildCard(character))
            pattern += kEscape;
        pattern += character;
    }
    return VXString(pattern);
}

std::wstring_view getExtension(std::wstring_view name)
{
    const std::size_t last = name.find_last_of(L"./\\");
    return last != name.npos && name[last] == L'.' ? name.substr(last) : std::wstring_view();
}

VXString getFolderOf(std::wstring_view path)
{
    return VXString(path.substr(0, path.rfind(L'/') + 1));
}

VXString withTrailingSlash(VXString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(L'/'))
        folder += L'/';
    return folder;
}

bool entryExists(VXCSTR name)
{
    return name && FileSystem::getFileIdentity(name, FileSystem::Links::keep);
}

std::optional<VXFileIdentity> identityOf(VXCSTR name)
{
    return FileSystem::getFileIdentity(name, FileSystem::Links::follow);
}

bool isSameFile(VXCSTR a, VXCSTR b)
{
    const std::optional<VXFileIdentity> first = identityOf(a);
    return first && first == identityOf(b);
}
