/*
 * Sorts the notifications of a save three ways: an item's write is shown here, other data-flow
 * events are mostly dropped, and nearly all the rest goes to ZipProgress. Both begin and end ask
 * isItemWrite, so a field opened for an item is closed by the matching end.
 */
#include "BREVIKC/console/progress/ZipProgressMT.h"

#include "BREVIKC/RunState.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/console/progress/FileLines.h"
#include "BREVIKC/options/SettingValues.h"

namespace {

bool isDataFlow(VX_PROGRESS kind)
{
    return kind == VX_PROGRESS_COMPRESS || kind == VX_PROGRESS_WRITE || kind == VX_PROGRESS_ENCRYPT ||
           kind == VX_PROGRESS_STORE;
}

} // namespace

bool ZipProgressMT::isItemWrite(const Event& event)
{
    if (!event.item)
        return false;
    if (event.kind != VX_PROGRESS_ENCRYPT)
        return event.kind == VX_PROGRESS_WRITE;
    // The output thread applies these ciphers as it writes; the others are the workers'.
    const VX_ENCRYPT_METHOD method = event.item->getEncryptMethod(nullptr, nullptr);
    // Relies on the numeric order of the enum, with both ends included.
    return method >= VX_ENCRYPT_METHOD_TRADITIONAL && method <= VX_ENCRYPT_METHOD_AE2;
}

void ZipProgressMT::begin(const Event& event, VXUINT64 total)
{
    if (isItemWrite(event)) {
        printFinishLine();
        // New or modified is tested first, so an item that also carries the unchanged flag gets no
        // copying line.
        if (event.has(VX_ITEM_FLAG_NEW | VX_ITEM_FLAG_MODIFIED))
            printSavingFile(event);
        else if (event.has(VX_ITEM_FLAG_UNCHANGED) && isDisplayed(DISPLAY_COPY))
            printCopyingFile(event.path());
        beginField(event, total);
    } else if (event.kind == VX_PROGRESS_ADD_FILE) {
        chooseContentType(event);
    } else if (!isDataFlow(event.kind)) {
        ZipProgress::begin(event, total);
    }
}

void ZipProgressMT::advance(const Event& event, VXUINT64 done, VXUINT64 total)
{
    // Writing is itself data flow, so it has to be let through by name; progress of encryption is
    // dropped even where isItemWrite accepts the event.
    if (event.kind == VX_PROGRESS_WRITE || !isDataFlow(event.kind))
        ZipProgress::advance(event, done, total);
}

void ZipProgressMT::end(const Event& event, VXUINT32 result)
{
    if (isItemWrite(event)) {
        endField();
        onAddItemEnd(event, result, event.has(VX_ITEM_FLAG_COPIED));
        printFinishLine();
    } else if (!isDataFlow(event.kind) && event.kind != VX_PROGRESS_ADD_ITEM) {
        // The end of adding is held back because onAddItemEnd already ran when the write ended.
        ZipProgress::end(event, result);
    }

    // No end of the item's save will follow, at which this could be said.
    if (event.kind == VX_PROGRESS_SIGN_ITEM && result != VX_S_OK && !g_abort)
        reportWarning(WARN_CANNOT_SIGN_FILE, event.path());
    if (event.kind == VX_PROGRESS_COPY_ITEM && result == VX_E_ZIP_LOCAL_HEADER)
        reportWarning(WARN_BAD_HEADER, event.path());
}
