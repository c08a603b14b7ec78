/*
 * Announces a command before it works on an archive: first the settings, then a line such as
 * "Creating .ZIP: a.zip". The verb comes from a table, or for Add from the mode and the state of
 * the archive, and the format from the type or else the name. What is shown obeys the display
 * mask, but the side effects for Add do not.
 */
#include "BREVIKC/console/OperationHeader.h"

#include "BREVIKC/console/CodeTable.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/SettingsHeader.h"
#include "BREVIKC/options/Validation.h"
#include "BREVIKC/options/ZipOptions.h"
#include "core/ShownText.h"

#include <Arcavel/VXArchiveFactory.h>

namespace {

// CMD_ADD is absent because getAddOperation words it.
constexpr CodeText kOperations[] = {
    {CMD_COMMENT, L"Updating"},
    {CMD_HEADER, L"Updating"},
    {CMD_CONSOLE, L"Extracting files from"},
    {CMD_EXTRACT, L"Extracting files from"},
    {CMD_PRINT, L"Extracting files from"},
    {CMD_DELETE, L"Deleting files from"},
    {CMD_ENCODE, L"Encoding"},
    {CMD_FTP, L"FTP transfering"},
    {CMD_MAILTO, L"Mailing"},
    {CMD_SFTP, L"SFTP transfering"},
    {CMD_SFX, L"Creating"},
    {CMD_SIGN, L"Signing"},
    {CMD_TEST, L"Testing files from"},
    {CMD_VERIFYENCRYPTION, L"Verify encryption"},
    {CMD_VIEW, L"Viewing"},
};

VXString getHeaderTypeText(const VXString& name, VX_ARCHIVE_TYPE type)
{
    if (g_pOptions->sfx)
        return L"EXE";
    // For an unknown type the text after the last dot serves: "backup.7z" gives "7Z", while
    // "backup" and "backup." both fall back to "ZIP".
    VXString text;
    if (type != VX_ARCHIVE_TYPE_UNKNOWN)
        text = getArchiveTypeName(type, true);
    else if (const VXUINT32 dot = name.lastIndexOf(L'.'); dot != VX_NPOS)
        text += name.view().substr(dot + 1);
    return text.isEmpty() ? VXString(L"ZIP") : text.toUpper();
}

VXString getAddOperation(bool archiveExists, VXUINT32 archiveFlags)
{
    // Freshening never reads as "Creating", even without an existing archive.
    const bool freshening = g_pOptions->getOptInt32(VX_OPT_ADD_MODE) == VX_ADD_MODE_FRESHEN;
    if (!freshening && !archiveExists)
        return L"Creating";
    const VXString verb = freshening ? L"Freshening" : L"Updating";
    return archiveFlags & VX_DETECT_DIRECTORY_ENCRYPTED ? verb + L" File Name Encrypted" : verb;
}

} // namespace

void printHeaderInfo(OptionId command, VXCSTR name, VX_ARCHIVE_TYPE type, VXArchiveOptions* archiveOptions,
                     VXItemOptions* itemOptions, bool archiveExists, VXUINT32 archiveFlags)
{
    ZipOptions& options = *g_pOptions;
    const bool shown =
        isDisplayed(DISPLAY_DETAIL) && command != CMD_MESSAGEDIGEST && !options.isOptionSpecified(OPT_LISTFILE);

    static bool settingsDone = false;
    // The exchange stands first so that the first call uses up the chance even if it shows
    // nothing; a later call then prints no settings.
    if (!std::exchange(settingsDone, true) && shown)
        printSettingsHeader(command, type, archiveOptions, itemOptions);

    if (command == CMD_ADD) {
        options.headerFlag = archiveExists;
        checkFIPS140(options, !archiveExists);
    }
    if (!shown || !name)
        return;

    const VXString operation =
        command == CMD_ADD ? getAddOperation(archiveExists, archiveFlags) : VXString(getCodeText(kOperations, command));
    // A command without a text still gets the line end below.
    if (!operation.isEmpty()) {
        printFormat(L"%1!s! .%2!s!: %3!s!", operation, getHeaderTypeText(name, type),
                    command == CMD_SFX ? options.sfxName.c_str() : name);
    }
    printNewLine();
}

void printComment(VXCSTR text)
{
    if (!isDisplayed(DISPLAY_DETAIL))
        return;
    // It would stop a terminal's output until the user types Ctrl-Q.
    constexpr VXCHAR kStopOutput = 0x13;
    // A copy, because characters are removed from it.
    std::wstring comment(vxView(text));
    std::erase(comment, kStopOutput);
    printNewLine();
    print(vxShownText(comment, true));
}
