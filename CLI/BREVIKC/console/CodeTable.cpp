#include "BREVIKC/console/CodeTable.h"

#include <Arcavel/ErrorCodes.h>
#include <Arcavel/VXItemFilter.h>

#include <algorithm>
#include <charconv>

namespace {

constexpr CodeText kFileTypes[] = {
    {VX_FILE_TYPE_BLOCK_DEVICE, L"Block Device"},
    {VX_FILE_TYPE_CHAR_DEVICE, L"Char Device"},
    {VX_FILE_TYPE_DIRECTORY, L"Directory"},
    {VX_FILE_TYPE_HARD_LINK, L"Hard Link"},
    {VX_FILE_TYPE_HIDDEN, L"Hidden"},
    {VX_FILE_TYPE_PIPE, L"Pipe"},
    {VX_FILE_TYPE_REGULAR, L"Regular"},
    {VX_FILE_TYPE_SOCKET, L"Socket"},
    {VX_FILE_TYPE_SYMBOLIC_LINK, L"Symbolic Link"},
};

constexpr CodeText kKeptSourceReasons[] = {
    {VX_E_ARCHIVE_SOURCE_CHANGED, L"it changed after it was read"},
    {VX_E_FILE_SHARE_VIOLATION, L"another run has put its own archive in the place of this one"},
};

} // namespace

VXCSTR describeKeptSource(VXUINT32 status)
{
    const VXCSTR reason = getCodeText(kKeptSourceReasons, status);
    return reason ? reason : vxGetErrorMessage(status);
}

VXCSTR getCodeText(CodeTable table, VXUINT64 code)
{
    const auto row = std::ranges::find(table, code, &CodeText::code);
    return row == table.end() ? nullptr : row->text;
}

VXString formatCodeFlags(CodeTable table, VXUINT32 flags)
{
    if (VXCSTR exact = getCodeText(table, flags))
        return exact;

    VXString text;
    for (const CodeText& row : table) {
        if (row.code == 0 || (flags & row.code) != row.code)
            continue;
        if (!text.isEmpty())
            text += L", ";
        text += row.text;
    }
    return text;
}

VXString formatFileTypes(VXUINT32 types)
{
    return formatCodeFlags(kFileTypes, types);
}

VXString formatAttribStr(VXUINT32 mask)
{
    constexpr int kOctal = 8;
    char digits[sizeof "177777"];
    const char* end = std::to_chars(digits, std::end(digits), vxModeOfAttributes(~mask), kOctal).ptr;
    return VXString(std::string_view(digits, end));
}
