// The fixed questions of Input.

#include "BREVIKC/RunState.h"
#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ScopeExit.h"

namespace {

constexpr VXUINT32 kMaxLocationLength = 79;

OverwriteAnswer toOverwriteAnswer(char key)
{
    switch (key) {
    case 'Y':
        return OverwriteAnswer::yes;
    case 'N':
        return OverwriteAnswer::no;
    case 'A':
        return OverwriteAnswer::all;
    case 'V':
        return OverwriteAnswer::never;
    case 'R':
        return OverwriteAnswer::rename;
    case 'I':
        return OverwriteAnswer::increment;
    case 'C':
        return OverwriteAnswer::autoIncrement;
    default:
        return OverwriteAnswer::abort;
    }
}

void echoChoice(char key, bool lineEnd)
{
    if (key == kEscapeKey)
        return;
    printBytes({&key, 1});
    if (lineEnd)
        printNewLine();
}

} // namespace

bool Input::promptInsertDisk(VXUINT32 number)
{
    return promptDisk(
        vxTextFormatted(nullptr, L"Insert Disk #%1!lu! - Press a key when ready or <Esc> to abort", number));
}

bool Input::promptInsertLastDisk()
{
    return promptDisk(L"Insert the LAST disk of the backup set - Press a key when ready, <Esc> to abort");
}

bool Input::promptDisk(VXCSTR prompt)
{
    if (g_pOptions->headerFlag)
        reportError(ERR_CANNOT_MODIFY_SPLIT);
    const Question asking(*this);
    flushTypeAhead();
    printNewLine();
    print(prompt);
    const char key = getKey(false);
    printNewLine();
    return key != kEscapeKey && !m_atEnd;
}

VXString Input::promptSegmentLocation(VXUINT32 piece, bool next, bool last)
{
    const VXString which = next   ? L"the next piece"
                           : last ? L"the last piece"
                                  : vxTextFormatted(nullptr, L"piece %1!lu!", piece);
    printFinishLine();
    return VXString(getLine(vxTextFormatted(nullptr, L"Enter the location of %1!s!: ", which), kMaxLocationLength));
}

OverwriteAnswer Input::promptDiskFromPreviousBackup()
{
    const Question asking(*this);
    printNewLine();
    print(L"This disk was used for a different archive. Do you want to overwrite it?");
    const char key = ask(L" (<Y>es/<N>o/<A>ll)? ", "YNA");
    echoChoice(key, true);
    return toOverwriteAnswer(key);
}

bool Input::promptFormatDisk()
{
    const Question asking(*this);
    printNewLine();
    const char key = ask(L"This disk may not be formatted. Do you want to format it? (<Y>es/<N>o)? ", "YN");
    echoChoice(key, true);
    if (key == kEscapeKey)
        g_abort = true;
    return key == 'Y';
}

OverwriteAnswer Input::promptOverwriteFile(VXCSTR name)
{
    return promptOverwrite(WARN_FILE_EXISTS, name,
                           L"Overwrite (<Y>es/<N>o/<A>ll/ne<V>er/<R>ename/<I>nc/AutoIn<C>/<Esc>)? ", "YNAVRIC");
}

OverwriteAnswer Input::promptOverwriteDirectory(VXCSTR name)
{
    return promptOverwrite(WARN_FOLDER_EXISTS, name, L"Overwrite (<Y>es/<N>o/<A>ll/ne<V>er/<Esc>)? ", "YNAV");
}

OverwriteAnswer Input::promptOverwrite(VXUINT32 warning, VXCSTR name, VXCSTR prompt, std::string_view accepted)
{
    const Question asking(*this);
    reportWarning(warning, name);
    const char key = ask(prompt, accepted);
    echoChoice(key, false);
    return toOverwriteAnswer(key);
}

bool Input::promptYesNo(VXCSTR question, bool force)
{
    const ScopeExit restoreMask([mask = g_pOptions->displayMask] { g_pOptions->displayMask = mask; });
    if (force)
        g_pOptions->setDisplayMask(DISPLAY_INPUT | DISPLAY_OUTPUT, 0);
    const Question asking(*this);

    for (;;) {
        flushTypeAhead();
        print(question);
        print(L" (<Y>es/<N>o)? ");
        const char key = getKey(false);
        if (key == kEscapeKey)
            reportError(ERR_USER_ABORT);
        printChar(key);
        printCharFlush();
        printNewLine();
        if (m_atEnd)
            reportError(ERR_USER_ABORT);
        if (std::string_view("YyNn").find(key) != std::string_view::npos)
            return key == 'Y' || key == 'y';
    }
}

TextModeAnswer Input::promptAsciiBinary(VXCSTR name)
{
    const char key =
        ask(vxTextFormatted(nullptr, L"\nSelect Mode: %1!s! (<A>SCII/<B>inary/<D>etect/Detect A<l>l): ", name), "ABDL");
    echoChoice(key, true);
    if (key == kEscapeKey && !m_atEnd) {
        g_abort = true;
        return TextModeAnswer::binary;
    }
    switch (key) {
    case 'A':
        return TextModeAnswer::ascii;
    case 'B':
        return TextModeAnswer::binary;
    case 'L':
        return TextModeAnswer::detectAll;
    default:
        return TextModeAnswer::detect;
    }
}

std::string Input::promptComment(VXCSTR oldComment, VXUINT32 maxLength)
{
    const Question asking(*this);
    if (oldComment) {
        print(L"Old Comment: ");
        printLine(oldComment);
    }
    return getLine(L"New Comment? ", maxLength);
}
