/*
 * Changes comments, deletion marks, signatures and the header of an existing archive. The commands
 * share one pattern: open the archive, gather the selected entries, record changes in the open
 * archive, then save once at the end. Until that save nothing has been written, so an interrupt
 * between items drops the changes. Time-stamping departs from the pattern and does without the
 * save.
 */
#include "BREVIKC/commands/Edit.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/archive/Selection.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/console/Input.h"
#include "BREVIKC/console/OperationHeader.h"
#include "BREVIKC/console/Print.h"
#include "core/ShownText.h"

#include <Arcavel/VXZip.h>

namespace {

// These limits apply to text typed at a prompt; a header that comes with the option is not
// measured here.
constexpr VXUINT32 kLongestTypedHeader = 16383;
constexpr VXUINT32 kLongestTypedComment = 65535;

/// The selected items that have an entry, each after its folder. They are held, since a change may replace an item.
std::vector<VXPtr<VXArchiveItem>> selectEntries(ZipFile& zip)
{
    std::vector<VXPtr<VXArchiveItem>> entries;
    forEachSelectedItem(zip, [&](VXArchiveItem& item) {
        if (!item.hasFlag(VX_ITEM_FLAG_VIRTUAL))
            entries.emplace_back(&item);
    });
    return entries;
}

// Also the point where an interrupt is noticed between items, so it must be called even when no
// detail is displayed.
void announce(VXCSTR line, const VXArchiveItem& item)
{
    stopIfAborted();
    if (isDisplayed(DISPLAY_DETAIL))
        printFormat(line, vxShownText(item.getPath().view()));
}

bool needsTimestamp(ZipFile& zip)
{
    return zip.hasTimestamp() || (zip.archiveOptions()->getAuthMethod() & VX_AUTH_SIGN_ALL);
}

void timestampArchive(ZipFile& zip)
{
    if (vxZipTimestampArchiveEx(zip.options().session, zip.context(), &zip.archive(), zip.archiveOptions(), 0) ==
        VX_S_OK)
        return;
    // An interrupt can make the call fail as well, and must not be reported as a failed
    // time-stamp.
    stopIfAborted();
    failCommand(ERR_TIMESTAMP_FAILED, zip.name());
}

} // namespace

void commentItems(ZipFile& zip)
{
    zip.openArchive();
    const std::vector<VXPtr<VXArchiveItem>> entries = selectEntries(zip);
    reportUnselectedNames(zip.options(), zip.name());
    for (const VXPtr<VXArchiveItem>& item : entries) {
        announce(L"Commenting File: %1!s!\n", *item);
        const VXString comment(getInput().promptComment(item->getComment(), kLongestTypedComment));
        // An empty answer leaves the item's present comment alone.
        if (comment.isEmpty())
            continue;
        // The stat starts with nothing set and receives just the comment, so modifyItem() is given
        // no other attribute to change.
        VXStat stat(nullptr, VX_STAT_NONE);
        stat.setComment(comment);
        zip.archive().modifyItem(zip.context(), item, &stat, nullptr, nullptr, nullptr);
    }
    setHeader(zip);
    zip.save();
}

void deleteItems(ZipFile& zip)
{
    // Refused before opening, so a Delete without names never reaches the selection.
    if (zip.options().fileSpecs.empty())
        failCommand(ERR_NO_FILES_TO_DELETE);
    zip.openArchive();
    const std::vector<VXPtr<VXArchiveItem>> entries = selectEntries(zip);
    reportUnselectedNames(zip.options(), zip.name());
    if (entries.empty())
        failCommand(ERR_NOTHING_TO_DO);
    for (const VXPtr<VXArchiveItem>& item : entries) {
        announce(L"Deleting File: %1!s!\n", *item);
        // This only marks the entry; the archive file changes when it is saved.
        zip.archive().modifyItemFlags(zip.context(), item, VX_ITEM_FLAG_DELETED, 0, false);
    }
    zip.save();
}

void changeHeader(ZipFile& zip)
{
    zip.openArchive();
    setHeader(zip);
    zip.save();
}

void signArchive(ZipFile& zip)
{
    if (zip.archiveOptions()->getSignatureCount() == 0) {
        // A signer that was refused has been reported with the reason; the archive stays as it is.
        if (zip.options().signerRefused)
            return;
        failCommand(ERR_CERTIFICATE_NOT_FOUND);
    }
    zip.openArchive();
    if (zip.type() != VX_ARCHIVE_TYPE_ZIP)
        failCommand(ERR_INVALID_FORMAT, zip.name());
    // This way out skips the item signatures, the header and the save below.
    if (needsTimestamp(zip))
        return timestampArchive(zip);

    // Set ahead of the loop, because each modifyItem() call there is handed these same item
    // options.
    zip.itemOptions()->setOptionFlags(VX_ITEM_OPTION_RESIGN | VX_ITEM_OPTION_KEEP_SIGNATURES);
    if (zip.options().getOptInt32(VX_OPT_SIGN_METHODS) & VX_AUTH_SIGN_ITEM) {
        for (const VXPtr<VXArchiveItem>& item : selectEntries(zip)) {
            // Folder entries are passed over and get no signature of their own.
            if (!item->hasFlag(VX_ITEM_FLAG_FOLDER))
                zip.archive().modifyItem(zip.context(), item, nullptr, nullptr, nullptr, zip.itemOptions());
        }
    }
    setHeader(zip);
    zip.save();
}

void setHeader(ZipFile& zip)
{
    ZipOptions& options = zip.options();
    // A reference, so a typed header is stored in the options and a second call finds it there
    // without asking again.
    VXString& header = options.subOptionFileText;
    if (header.isEmpty() && options.header)
        header = VXString(getInput().getLine(L"Header? ", kLongestTypedHeader));
    // Without a text the archive keeps the comment it has.
    if (header.isEmpty())
        return;
    zip.archive().setComment(header);
    if (isDisplayed(DISPLAY_DETAIL)) {
        print(L"Header set to: ");
        printComment(header);
        printNewLine();
    }
}
