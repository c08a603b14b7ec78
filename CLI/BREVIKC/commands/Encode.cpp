/*
 * Wraps each file of a finished archive in a text encoding or a single-file compression, next to
 * the original. encodeArchive() closes the archive, then for each segment settles an output name,
 * locks it, has encodeFile() write it and, if asked to move, removes the segment. The first
 * segment that fails ends the run, and its source is left in place.
 */
#include "BREVIKC/commands/Encode.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/commands/OtherRuns.h"
#include "BREVIKC/commands/Overwrite.h"
#include "BREVIKC/commands/RemoveFiles.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/commands/listeners/SaveWatcher.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/ZipView.h"
#include "fs/FileSystem.h"

#include <algorithm>

namespace {

// The type decides both the format of the output and the ending of its name; the method is the
// compression used inside it.
struct Encoding {
    VX_ARCHIVE_TYPE type;
    VX_COMPRESS_METHOD method;
};

/// The first is the default.
constexpr Encoding kEncodings[] = {
    {VX_ARCHIVE_TYPE_UUE, VX_COMPRESS_METHOD_STORE},    {VX_ARCHIVE_TYPE_XXE, VX_COMPRESS_METHOD_STORE},
    {VX_ARCHIVE_TYPE_HQX, VX_COMPRESS_METHOD_STORE},    {VX_ARCHIVE_TYPE_BZIP2, VX_COMPRESS_METHOD_BZIP2},
    {VX_ARCHIVE_TYPE_GZIP, VX_COMPRESS_METHOD_DEFLATE},
};

// A wanted type outside the table falls back to the first row: GZIP gives GZIP with DEFLATE, while
// ZIP gives UUE with STORE. The result refers into the constant table and so stays valid.
const Encoding& chooseEncoding(const ZipOptions& options)
{
    const auto wanted = static_cast<VX_ARCHIVE_TYPE>(options.getOptInt32(VX_OPT_ENCODE));
    const auto* found = std::ranges::find(kEncodings, wanted, &Encoding::type);
    return found == std::end(kEncodings) ? kEncodings[0] : *found;
}

/// Nothing but the level comes from the options of Add, which would move, translate or skip the archive.
VXPtr<VXItemOptions> createItemOptions(const Encoding& encoding, const VXItemOptions& added)
{
    VXPtr<VXItemOptions> options = vxCreateItemOptions(encoding.type);
    const VXCompressMethod& method = added.getCompressMethod();
    options->setCompressMethod(encoding.method, method.getLevel(), method.getOptions());
    // Without this flag an archive reached through a symbolic link could be stored as the link and
    // not as its content.
    options->setOptionFlags(options->getOptionFlags() | VX_ITEM_OPTION_FOLLOW_SYMLINKS);
    return options;
}

void showResult(VXDelayArchive& encoded)
{
    ZipView view;
    view.reset(&encoded);
    // An archive without an item still gets its summary.
    if (VXArchiveItem* item = encoded.getItem(0, VX_ITEM_FILES_AND_FOLDERS))
        view.displayItem(item);
    view.displaySummary();
}

/// False when the file could not be stored.
bool encodeFile(ZipFile& zip, const Encoding& encoding, const VXString& file, const VXString& output)
{
    try {
        const VXDelayArchivePtr encoded =
            vxOpenDelayFile(zip.options().session, zip.context(), nullptr, encoding.type, nullptr);
        // addFile() takes a pattern, so wildcard characters in the archive's own name have to be
        // escaped.
        if (!encoded->addFile(zip.context(), escapeWildCards(file.view()), nullptr, nullptr,
                              createItemOptions(encoding, *zip.itemOptions()), nullptr, 0))
            return false;
        if (entryExists(output))
            encoded->setArchiveFlags(encoded->getArchiveFlags() | VX_ARCHIVE_FLAG_TEMP_FILE);

        // The watcher must be listening before save() starts, since its verdict, not a result of
        // save(), decides whether the file counts as encoded.
        const ScopedListener<SaveWatcher> watcher(zip.context());
        encoded->save(zip.context(), output, nullptr, nullptr, nullptr, VX_ITEM_SORT_NONE);
        if (isDisplayed(DISPLAY_DETAIL))
            showResult(*encoded);
        return watcher->isComplete();
    } catch (const VXException&) {
        stopIfAborted();
        return false;
    }
}

} // namespace

void encodeArchive(ZipFile& zip, bool move)
{
    ZipOptions& options = zip.options();
    const Encoding& encoding = chooseEncoding(options);
    const std::vector<VXString>& files = zip.getSegmentList();
    // The segments of a split archive on removable media can lie on different disks, so they are
    // not taken to be within reach together.
    if (files.size() > 1 && g_pFileSystem->getDriveType(zip.name()) == VX_DRIVE_REMOVABLE)
        failCommand(ERR_CANNOT_ENCODE, zip.name());
    // Closed first, because its files are about to be read one by one and perhaps removed.
    zip.closeArchive();

    for (const VXString& file : files) {
        const VXString wanted = file + L"." + getArchiveTypeName(encoding.type, true);
        if (isDisplayed(DISPLAY_DETAIL))
            printFormat(L"\nEncoding Archive : %1!s!\n", wanted);
        const std::optional<VXString> output = chooseOutputName(options.overwriteMode, wanted);
        printNewLine();
        // No output means that no name was settled on. An output that is the source itself would
        // be overwritten while it is being read.
        if (!output || isSameFile(*output, file))
            failCommand(ERR_CANNOT_ENCODE, file);
        // Taken once the final name is known and kept to the end of this pass, so it also covers
        // the sync and the removal.
        const std::unique_ptr<ChangeLock> hold = holdWrittenFileAgainstOtherRuns(*output);
        if (!encodeFile(zip, encoding, file, *output))
            failCommand(ERR_CANNOT_ENCODE, file);
        if (move) {
            // The output has to reach the disk before its source goes, or a crash in between could
            // lose both.
            syncFiles({&*output, 1});
            removeMovedFiles(zip, {&file, 1});
        }
    }
}
