#include "text/VXStringFormat.h"

#include <Arcavel/VXStat.h>

#include <sys/stat.h>

#include <span>
#include <string_view>

namespace {

constexpr VXUINT16 kPartMask = 0x0F;
constexpr VXUINT16 kFormMask = 0xF0;

struct Letter {
    VXUINT32 bits;
    wchar_t letter;
};

constexpr Letter kFileTypes[] = {{S_IFSOCK, L's'}, {S_IFLNK, L'l'}, {S_IFDIR, L'd'},
                                 {S_IFBLK, L'b'},  {S_IFCHR, L'c'}, {S_IFIFO, L'p'}};
constexpr Letter kDosColumns[] = {{VX_ATTR_SYSTEM, L's'}, {VX_ATTR_ARCHIVE, L'a'}, {VX_ATTR_HIDDEN, L'h'}};
constexpr Letter kWindowsColumns[] = {
    {VX_ATTR_TEMPORARY, L't'}, {VX_ATTR_COMPRESSED, L'c'},    {VX_ATTR_OFFLINE, L'o'},     {VX_ATTR_ENCRYPTED, L'e'},
    {VX_ATTR_SPARSE, L'1'},    {VX_ATTR_REPARSE_POINT, L'2'}, {VX_ATTR_NOT_INDEXED, L'i'},
};

/// The permissions of the owner, the group or the others, and the special bit that shares their execute column.
struct PermissionClass {
    VXUINT32 read;
    VXUINT32 write;
    VXUINT32 execute;
    VXUINT32 special;
    wchar_t specialWithExecute;
    wchar_t specialAlone;
};

constexpr PermissionClass kPermissionClasses[] = {
    {S_IRUSR, S_IWUSR, S_IXUSR, S_ISUID, L's', L'S'},
    {S_IRGRP, S_IWGRP, S_IXGRP, S_ISGID, L's', L'S'},
    {S_IROTH, S_IWOTH, S_IXOTH, S_ISVTX, L't', L'T'},
};

wchar_t fileTypeLetter(VXUINT32 attributes)
{
    for (const auto& [type, letter] : kFileTypes) {
        if ((vxModeOfAttributes(attributes) & S_IFMT) == type)
            return letter;
    }
    return attributes & VX_ATTR_HARD_LINK ? L'h' : L'-';
}

std::wstring modeLetters(VXUINT32 attributes)
{
    const VXUINT32 mode = vxModeOfAttributes(attributes);
    std::wstring text(1, fileTypeLetter(attributes));
    for (const PermissionClass& who : kPermissionClasses) {
        text += mode & who.read ? L'r' : L'-';
        text += mode & who.write ? L'w' : L'-';
        if (mode & who.special)
            text += mode & who.execute ? who.specialWithExecute : who.specialAlone;
        else
            text += mode & who.execute ? L'x' : L'-';
    }
    return text;
}

/// Four octal digits, as "%04o" would write them; a listing shows them on every line.
void appendOctalPermissions(std::wstring& out, VXUINT32 attributes)
{
    constexpr std::size_t kDigits = 4;
    constexpr unsigned kBitsPerDigit = 3;
    constexpr VXUINT32 kDigitMask = 07;
    const VXUINT32 permissions = vxModeOfAttributes(attributes) & ALLPERMS;
    for (std::size_t digit = kDigits; digit-- > 0;)
        out += static_cast<wchar_t>(L'0' + (permissions >> (kBitsPerDigit * digit) & kDigitMask));
}

std::wstring octalPermissions(VXUINT32 attributes)
{
    std::wstring text;
    appendOctalPermissions(text, attributes);
    return text;
}

std::wstring attributeLetters(VXUINT32 attributes)
{
    constexpr std::wstring_view kLetterOfBit = L"RHSVDA4NT12COIE?";
    std::wstring text = vxModeOfAttributes(attributes) ? L"(" + octalPermissions(attributes) + L") " : L"";
    for (std::size_t bit = 0; bit < kLetterOfBit.size(); ++bit) {
        if (attributes >> bit & 1)
            text += kLetterOfBit[bit];
    }
    return text;
}

std::wstring columns(VXUINT32 attributes, std::span<const Letter> letters)
{
    std::wstring text;
    for (const auto& [bit, letter] : letters)
        text += attributes & bit ? letter : L'-';
    return text;
}

std::wstring attributeColumns(VXUINT32 attributes, bool withWindowsColumns)
{
    std::wstring text = columns(attributes, kDosColumns);
    text += attributes & VX_ATTR_READ_ONLY ? L'r' : L'w';
    if (attributes & VX_ATTR_VOLUME_LABEL)
        text += L'V';
    else
        text += attributes & VX_ATTR_DIRECTORY ? L'D' : L'-';
    return withWindowsColumns ? text + columns(attributes, kWindowsColumns) : text;
}

std::wstring attributeText(VXUINT32 attributes, VXUINT16 style)
{
    const VXUINT16 part = style & kPartMask;
    if (part == VX_TEXT_ATTR_DOS)
        attributes &= VX_ATTR_DOS_MASK;

    switch (style & kFormMask) {
    case VX_TEXT_ATTR_LETTERS:
        return part == VX_TEXT_ATTR_UNIX ? modeLetters(attributes) : attributeLetters(attributes);
    case VX_TEXT_ATTR_COLUMNS:
        return part == VX_TEXT_ATTR_UNIX ? octalPermissions(attributes)
                                         : attributeColumns(attributes, part & VX_TEXT_ATTR_WINDOWS);
    default:
        return {};
    }
}

} // namespace

VXString& VXStringFormat::attributeToString(VXString& out, VXUINT32 attributes, VXUINT16 style)
{
    return out = attributeText(attributes, style).c_str();
}

void VXStringFormat::appendAttributes(std::wstring& out, VXUINT32 attributes, VXUINT16 style)
{
    if ((style & kPartMask) == VX_TEXT_ATTR_UNIX && (style & kFormMask) == VX_TEXT_ATTR_COLUMNS)
        return appendOctalPermissions(out, attributes);
    out += attributeText(attributes, style);
}
