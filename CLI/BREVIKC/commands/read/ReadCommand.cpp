/*
 * Runs a reading command over the archives that the command line names, one after another. run()
 * settles the list of paths, and processArchive() sends each path to the encryption check, to the
 * listing of names or to processExtractView(), which calls itself for an archive embedded in
 * another and otherwise leaves the items to processItems(). They all share one ZipFile, so an
 * archive has to be opened before its items, type or comment are asked for, and a failed opening
 * skips just that archive. The printer is shared too, and is closed once after the last archive.
 */
#include "BREVIKC/commands/read/ReadCommand.h"
#include "BREVIKC/RunState.h"

#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/commands/archive/Selection.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/commands/read/EmbeddedArchive.h"
#include "BREVIKC/commands/read/Extract.h"
#include "BREVIKC/commands/read/VerifyEncryption.h"
#include "BREVIKC/commands/read/VirusScan.h"
#include "BREVIKC/console/OperationHeader.h"
#include "BREVIKC/console/Print.h"
#include "BREVIKC/console/Report.h"
#include "BREVIKC/console/ZipView.h"
#include "fs/FileSystem.h"

#include <Arcavel/VXFileSearch.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

/// An archive can be made to contain itself.
constexpr unsigned kDeepestEmbedding = 8;

/// Lets the certificates that are named as recipients decrypt too.
void offerRecipientKeys(ZipFile& zip)
{
    const ZipOptions& options = zip.options();
    if (!options.recipientStore)
        return;
    const VXCertificateStorePtr own = vxCreateCertificateStore(options.session, VX_STORE_ALL_MY);
    own->append(options.recipientStore);
    zip.context()->setObject(VX_OBJECT_MY_STORE, own);
}

/// Ends the run when a file stands where the files are to go, or where a folder above them would have to: none of
/// them could be made.
void checkDestination(const VXString& destination)
{
    // The trailing slash makes stat() fail with ENOTDIR when the destination itself is a file;
    // without it, stat() would find the file and succeed. A folder that does not exist yet gives
    // ENOENT and passes.
    struct stat status = {};
    if (destination.isEmpty() || stat(vxNarrow(withTrailingSlash(destination)).c_str(), &status) == 0 ||
        errno != ENOTDIR)
        return;
    failCommand(ERR_CANNOT_CREATE, destination + L" (" + VXString(std::strerror(ENOTDIR)) + L")");
}

std::vector<VXString> findFiles(const VXString& pattern)
{
    const VXFileSearchPtr search = vxCreateFileSearch(nullptr);
    // find() gives the number of matches, so the vector starts with that many empty strings, which
    // the loop fills by index.
    std::vector<VXString> found(search->find(pattern, VX_SEARCH_CASE_SENSITIVE, nullptr, nullptr));
    for (VXUINT32 index = 0; index < found.size(); ++index)
        search->getFileName(index, found[index]);
    return found;
}

} // namespace

ReadCommand::ReadCommand(ZipFile& zip) : m_zip(zip), m_options(zip.options()), m_printer(zip) {}

void ReadCommand::run()
{
    offerRecipientKeys(m_zip);
    bool isFirst = true;
    for (const VXString& path : findArchives()) {
        stopIfAborted();
        // The exchange stands first so that the flag is cleared in any case: three archives get
        // two separators, and with a list file none.
        if (!std::exchange(isFirst, false) && !m_options.isOptionSpecified(OPT_LISTFILE)) {
            printFinishLine();
            printNewLine();
        }
        // What comes on standard input is the archive, and no answer to a question.
        if (path == kStandardStream)
            m_options.giveInputToArchive();
        processArchive(path);
    }
    m_printer.close();
}

std::vector<VXString> ReadCommand::findArchives()
{
    // The list is moved out, so a second call would return nothing. It is neither sorted nor freed
    // of duplicates: an archive named twice is processed twice.
    if (m_options.parseMode == ZipOptions::PARSE_EBS && m_options.command != CMD_VERIFYENCRYPTION)
        return std::exchange(m_options.fileSpecs, {});

    VXString path = m_zip.name();
    if (!hasWildCard(path.view())) {
        // The name of the standard stream stays as it is, because run() compares the path with it.
        if (path != kStandardStream)
            FileSystem::getFullPathNoResolveLinks(path, m_zip.name());
        return {path};
    }

    std::vector<VXString> archives = findFiles(path);
    // The pattern as given finds the archives whose names do not say what they are.
    if (const VXString& given = m_zip.givenName().pattern; !given.isEmpty()) {
        for (VXString& found : findFiles(given)) {
            if (isArchiveFile(m_options, found))
                archives.push_back(std::move(found));
        }
    }
    if (archives.empty())
        reportError(ERR_FILE_NOT_FOUND, path);
    // unique() drops only equal neighbours, hence the sorting: a.zip, b.zip from one pattern and
    // a.zip from the other become a.zip, a.zip, b.zip, and then a.zip, b.zip.
    std::ranges::sort(archives);
    const auto [first, last] = std::ranges::unique(archives);
    archives.erase(first, last);
    return archives;
}

void ReadCommand::processArchive(const VXString& path)
{
    if (m_options.command == CMD_VERIFYENCRYPTION)
        processVerifyEncryption(m_zip, path);
    else if (m_options.isOptionSpecified(OPT_LISTFILE))
        listNames(path);
    else
        processExtractView(path, path, 0);
}

void ReadCommand::listNames(const VXString& path)
{
    if (!m_zip.openArchive(path))
        return;
    m_zip.nameList().open();
    forEachSelectedItem(m_zip, [&](const VXArchiveItem& item) { m_zip.nameList().write(item.getPath()); });
    reportUnselectedNames(m_options, path);
}

void ReadCommand::processExtractView(const VXString& path, const VXString& shownName, unsigned depth)
{
    if (!m_zip.openArchive(path, depth == 0 ? ZipFile::Origin::user : ZipFile::Origin::embedded, shownName))
        return;
    if (depth > 0)
        nameItemAfterShownName(m_zip, path, shownName);
    // The outermost archive has depth 0, so archives at depths 0 to 7 are searched for an embedded
    // one, and at depth 8 the items are processed as they are. This ends the recursion.
    if (depth < kDeepestEmbedding && wantsEmbeddedArchive(m_zip)) {
        processEmbeddedArchive(m_zip, [&](const VXString& inner, const VXString& innerName) {
            processExtractView(inner, innerName, depth + 1);
        });
        return;
    }

    const VXString destination = getExtractDestination(m_options, shownName);
    if (m_options.command == CMD_EXTRACT)
        checkDestination(destination);
    // The counter runs on over all archives, so only its change tells of this one: if it goes from
    // 2 to 3 while no item is counted, no error is reported and an extraction is still scanned.
    const unsigned keptBefore = g_damagedFilesKept;
    const VXUINT32 count = processItems(path, destination);
    stopIfAborted();
    // The comment of a stream comes after its items.
    if (const VXCSTR comment = m_zip.isStream() ? m_zip.archive().getComment() : nullptr) {
        printComment(comment);
        printNewLine();
    }
    reportUnselectedNames(m_options, shownName);
    // A file that kept what came before damage has changed all the same.
    if (count == 0 && g_damagedFilesKept == keptBefore)
        reportError(ERR_NO_FILES_PROCESSED);
    else if (m_options.command == CMD_EXTRACT)
        virusScan(m_options, destination);
}

VXUINT32 ReadCommand::processItems(const VXString& path, const VXString& destination)
{
    // View returns before hidden items are given their dot, so it shows the names as they are
    // stored.
    if (m_options.command == CMD_VIEW)
        return viewItems();
    dotHiddenItems(m_zip);
    if (m_options.isCommand({CMD_EXTRACT, CMD_TEST})) {
        const OutputBatch lines;
        return extractSelection(m_zip, destination);
    }
    return m_printer.printSelection(path);
}

VXUINT32 ReadCommand::viewItems()
{
    ZipView view;
    view.reset(&m_zip.archive());
    const OutputBatch listing;
    // Items are counted even when the display mask keeps their lines back; otherwise the caller
    // would report that no files were processed.
    const VXUINT32 count = forEachSelectedItem(m_zip, [&](VXArchiveItem& item) {
        if (isDisplayed(DISPLAY_DETAIL))
            view.displayItem(&item);
    });
    view.displaySummary();
    return count;
}
