// Extracts many items in one run, by whichever walk the archive allows, and reports the run as a whole.

#include "engine/ItemRange.h"
#include "engine/extract/SolidExtraction.h"
#include "engine/extract/TreeExtraction.h"
#include "model/ItemPath.h"

#include <Arcavel/VXArchiveItemSet.h>
#include <Arcavel/VXFileMatch.h>
#include <Arcavel/VXItemFilter.h>
#include <Arcavel/VXZip.h>

namespace {

// What a run is expected to cover. Both figures go out in the opening notifications, and the item
// count also becomes the total that finished items are measured against.
struct Totals {
    VXUINT32 items;
    VXUINT64 bytes;
};

VXItemCollection* itemsOf(const ExtractRequest& request, const ExtractSelection& selection)
{
    return selection.set ? static_cast<VXItemCollection*>(selection.set) : request.reader;
}

// File and folder bits are added to whatever type the selection names, so a selection type of 0
// still yields both.
ItemRange selectedItems(const ExtractRequest& request, const ExtractSelection& selection, bool recurse,
                        VX_ITEM_SORT sort = VX_ITEM_SORT_NONE)
{
    return {itemsOf(request, selection), selection.type | VX_ITEM_FILES_AND_FOLDERS, recurse, sort,
            selection.excludeMask};
}

// A set sums itself up to the exact depth asked for. Without a set the reader is counted, and
// there depth matters only as zero or not: 1 and unlimited both recurse.
Totals measure(const ExtractRequest& request, const ExtractSelection& selection)
{
    if (selection.set) {
        VX_ARCHIVE_ITEM_SET_SUM sum;
        selection.set->getSummary(&sum, selection.type, selection.excludeMask, selection.depth);
        return {sum.files + sum.folders, sum.size};
    }
    const bool recurse = selection.depth != 0;
    return {request.reader->itemCount(VX_ITEM_FILES_AND_FOLDERS, recurse),
            selectedItems(request, selection, recurse).total(&VXArchiveItem::getSize)};
}

/// Runs `walk` between the notifications of the whole set.
template <class Walk>
VXUINT32 runReported(const ExtractRequest& request, ExtractFile& extraction, Totals totals, Walk walk)
{
    // The walk's own count is the return value; the totals only feed the notifications. A failure
    // at any point up to the end of the walk still gives the folders their status and closes the
    // run with an end notification before it goes on to the caller.
    const ArchiveProgress progress(request.context, request.reader);
    const VX_PROGRESS kind = request.flags & VX_EXTRACT_TEST ? VX_PROGRESS_TEST_ARCHIVE : VX_PROGRESS_EXTRACT_ARCHIVE;
    extraction.countItems(totals.items);

    VXUINT32 count = 0;
    try {
        vxCheckAbort(progress.begin(nullptr, kind, request.destination, totals.items));
        // This pair brackets no work. It is opened and closed at once to tell the listener the
        // byte total, since the notification before it carries the item count.
        vxCheckAbort(progress.begin(nullptr, VX_PROGRESS_EXTRACT_ITEM_SET, nullptr, totals.bytes));
        vxCheckAbort(progress.end(nullptr, VX_PROGRESS_EXTRACT_ITEM_SET, nullptr, VX_S_OK));
        count = walk();
        if (auto* zip = request.context ? vx_qi<VXZipExtractArchive>(request.reader) : nullptr) {
            zip->reportVXAVStatus(request.context);
            zip->reportVXDSStatus(request.context);
        }
    } catch (const VXException& failure) {
        // Folders made before the failure get their status too. The listener's answer to the end
        // notification is not looked at, as the run is failing already.
        extraction.applyFolderStats();
        progress.end(nullptr, kind, request.destination, failure.getStatus());
        throw;
    } catch (...) {
        extraction.applyFolderStats();
        progress.end(nullptr, kind, request.destination, VX_E_UNKNOWN_EXCEPTION);
        vxRaise(vxCurrentExceptionStatus());
    }
    extraction.applyFolderStats();
    // Outside the try block, so that an abort given as the answer here is raised without a second
    // end notification.
    vxCheckAbort(progress.end(nullptr, kind, request.destination, VX_S_OK));
    return count;
}

VXUINT32 extractNormalSet(ExtractRequest request, const ExtractSelection& selection)
{
    const Totals totals = measure(request, selection);
    // Nothing selected means no notifications at all, not even a begin and end of the run.
    if (totals.items == 0)
        return 0;

    const bool recurse = selection.depth != 0;
    // Taken in stored order, no segment has to be visited twice.
    const bool byPosition = (request.reader->getArchiveFlags() & VX_ARCHIVE_FLAG_MULTI_SEGMENT) != 0;
    // The flags must be final before the extraction is built, because it keeps its own copy of the
    // request.
    if (!recurse)
        request.flags |= VX_EXTRACT_NO_FOLDER_PROMPT;
    // When the loop below lists each item itself, extractItem must not descend as well, or the
    // contents of a listed folder would be extracted twice.
    if (!recurse || byPosition)
        request.flags &= ~VX_EXTRACT_RECURSE;

    TreeExtraction extraction(request);
    return runReported(request, extraction, totals, [&] {
        VXUINT32 count = 0;
        // By position, the range is flat and sorted and covers all levels that were asked for.
        // Otherwise it yields the top level only, and extractItem goes down into folders if the
        // request still has VX_EXTRACT_RECURSE.
        for (VXArchiveItem* item : byPosition ? selectedItems(request, selection, recurse, VX_ITEM_SORT_POSITION)
                                              : selectedItems(request, selection, false))
            count += extraction.extractItem(item);
        return count;
    });
}

VXUINT32 extractSolidSet(ExtractRequest request, const ExtractSelection& selection)
{
    request.flags |= VX_EXTRACT_NO_FOLDER_PROMPT;
    SolidExtraction extraction(request);
    // The tree of a sequential archive is still empty, so totals of 0 do not mean that there is nothing to do.
    Totals totals = measure(request, selection);
    // The selection has to be handed over before the walk starts. Its count replaces the measured
    // one, since entries are counted once and virtual folders not at all; the byte total stays as
    // measured.
    if (selection.set)
        totals.items = extraction.select(selection);
    return runReported(request, extraction, totals, [&] { return extraction.run(); });
}

// Needs request.folder to be set. With a filter, the pattern joins its include patterns and the
// filter alone decides. Without one, pattern and name are both lowered unless the archive is
// case-sensitive, so "*.TXT" finds "Read.txt".
VXPtr<VXArchiveItemSet> findMatches(const ExtractRequest& request, VXString pattern)
{
    const bool foldCase = !(request.reader->getArchiveFlags() & VX_ARCHIVE_FLAG_CASE_SENSITIVE);
    if (request.filter)
        request.filter->addIncludePattern(pattern.c_str());
    else if (foldCase)
        pattern.toLower();

    const auto matches = [&](VXArchiveItem* item) {
        VXStat stat;
        item->getStat(stat, VX_ITEM_STAT_FULL_NAME, nullptr);
        vxTrimSelectedName(*item, stat.getName());
        if (request.filter)
            return request.filter->isMatch(stat);
        return vxFileMatch((foldCase ? stat.getName().toLower() : stat.getName()).c_str(), pattern.c_str());
    };

    VXPtr<VXArchiveItemSet> set = vxCreateArchiveItemSet();
    const bool recurse = (request.flags & VX_EXTRACT_RECURSE) != 0;
    for (VXArchiveItem* item :
         ItemRange(request.folder, VX_ITEM_FILES_AND_FOLDERS, recurse, VX_ITEM_SORT_NONE, VX_ITEM_FLAG_DELETED)) {
        if (matches(item))
            set->addItem(item);
    }
    return set;
}

} // namespace

// The solid walk takes items in the order in which the reader delivers them; the other one picks
// them from the tree.
VXUINT32 vxExtractItemSet(ExtractRequest request, const ExtractSelection& selection)
{
    if (request.reader->getArchiveFlags() & (VX_ARCHIVE_FLAG_SOLID | VX_ARCHIVE_FLAG_SEQUENTIAL))
        return extractSolidSet(request, selection);
    return extractNormalSet(request, selection);
}

VXUINT32 vxExtractPattern(ExtractRequest request, VXCSTR pattern)
{
    if (!pattern)
        pattern = L"*";

    // The items of a sequential archive can be matched only as they come.
    if (request.reader->getArchiveFlags() & VX_ARCHIVE_FLAG_SEQUENTIAL) {
        // A new filter takes in the caller's patterns and the new one, so the caller's own filter
        // is not changed. It has to live until the extraction returns.
        const VXPtr<VXItemFilter> filter = vxCreateItemFilter();
        if (request.filter)
            filter->merge(request.filter, VX_FILTER_USAGE_ALL);
        filter->addIncludePattern(pattern);
        request.filter = filter;
        return vxExtractItemSet(request,
                                {nullptr, VX_ITEM_FILES_AND_FOLDERS, VX_ITEM_FLAG_DELETED, VX_DEPTH_UNLIMITED});
    }

    // The folder is where matching starts and also the base from which target paths are named.
    if (!request.folder)
        request.folder = request.reader;
    const VXPtr<VXArchiveItemSet> set = findMatches(request, pattern);
    if (set->itemCount(VX_ITEM_FILES_AND_FOLDERS, false) == 0)
        return 0;
    // The set holds only what the filter has accepted, so the walk need not ask it again.
    request.filter = nullptr;
    // Depth 0, because the set already lists every match by itself. A folder that matches "d*"
    // without VX_EXTRACT_RECURSE is therefore extracted without its contents.
    return vxExtractItemSet(request, {set, VX_ITEM_FILES_AND_FOLDERS, 0, 0});
}
