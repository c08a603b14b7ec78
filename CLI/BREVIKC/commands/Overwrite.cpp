/*
 * Settles which name an output gets when the wanted one is taken. chooseOutputName loops over
 * candidate names and leaves each decision to vxOverwriteFile, which answers from the mode or else
 * asks the user. The mode belongs to the caller and is passed by reference, so an answer meant for
 * all files spares the later ones the question.
 */
#include "BREVIKC/commands/Overwrite.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/Print.h"

#include <Arcavel/VXFileName.h>

namespace {

constexpr VXUINT32 kLongestTypedName = 1024;

VXUINT32 askOverwrite(VX_OVERWRITE& mode, VXCSTR name, VXString& newName)
{
    const OverwriteAnswer answer = getInput().promptOverwriteFile(name);
    printNewLine();
    switch (answer) {
    // The answers for all files store their mode and then fall through to the answer for this one
    // file.
    case OverwriteAnswer::all:
        mode = VX_OVERWRITE_ALWAYS;
        [[fallthrough]];
    case OverwriteAnswer::yes:
        return VX_S_OK;
    case OverwriteAnswer::never:
        mode = VX_OVERWRITE_NEVER;
        [[fallthrough]];
    case OverwriteAnswer::no:
        return VX_E_CANCEL;
    case OverwriteAnswer::autoIncrement:
        mode = VX_OVERWRITE_INCREMENT;
        [[fallthrough]];
    case OverwriteAnswer::increment:
        return VX_S_INCREMENT_NAME;
    case OverwriteAnswer::rename:
        newName = promptNewFileName();
        // An empty name counts as skipping the file.
        return newName.isEmpty() ? VX_E_CANCEL : VX_S_OK;
    default:
        failCommand(ERR_USER_ABORT);
    }
}

} // namespace

VXUINT32 vxOverwriteFile(VX_OVERWRITE& mode, VXCSTR name, VXString& newName)
{
    // Cleared first, so that text in it afterwards can only mean a name typed at the prompt.
    newName.empty();
    switch (mode) {
    case VX_OVERWRITE_NEVER:
    case VX_OVERWRITE_NO:
        return VX_E_CANCEL;
    case VX_OVERWRITE_YES:
    case VX_OVERWRITE_ALWAYS:
        return VX_S_OK;
    case VX_OVERWRITE_INCREMENT:
        return VX_S_INCREMENT_NAME;
    default:
        return askOverwrite(mode, name, newName);
    }
}

VXString promptNewFileName()
{
    return VXString(getInput().getLine(L"New file name? ", kLongestTypedName));
}

std::optional<VXString> chooseOutputName(VX_OVERWRITE& mode, VXString name, const NextName& next)
{
    // One answer of "increment" holds until a free name is found.
    bool increments = false;
    // Each new name is tested again, since it may be taken as well: if "b.zip" is typed for
    // "a.zip" and also exists, the question comes up for "b.zip".
    while (entryExists(name)) {
        VXString typed;
        const VXUINT32 answer = increments ? VX_S_INCREMENT_NAME : vxOverwriteFile(mode, name, typed);
        increments = answer == VX_S_INCREMENT_NAME;
        // Numbering changes the name in place and goes round again without asking.
        if (increments && !next)
            vxFileNameIncrementName(name, VX_NAME_CONVERT_NONE);
        else if (answer == VX_E_CANCEL || (increments && !next(name)))
            return std::nullopt;
        else if (!typed.isEmpty())
            name = typed;
        else if (!increments)
            break;
    }
    // The name is free here, or it is taken and may be overwritten.
    return name;
}
