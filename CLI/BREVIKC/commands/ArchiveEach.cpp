/*
 * Expands the given names into source files and runs them one after another through a single
 * ZipFile, which takes on a new archive for each source. run() settles the destination folder
 * first, then lets findSources() expand one name at a time and archive() make and record the
 * result, so a later name can meet archives made for an earlier one. Upload and removal wait until
 * the last source is done and work from m_stored and m_uploads. A single failed archive keeps both
 * from happening.
 */
#include "BREVIKC/commands/ArchiveEach.h"

#include "BREVIKC/commands/Add.h"
#include "BREVIKC/commands/Deliver.h"
#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/commands/RemoveFiles.h"
#include "BREVIKC/commands/SingleArchives.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/console/Report.h"
#include "fs/FileSystem.h"
#include "text/TextFormat.h"

#include <Arcavel/VXFileException.h>
#include <Arcavel/VXFileSearch.h>

#include <algorithm>
#include <iterator>

namespace {

// Bounds the whole path, folder included, of the further names that archive() offers; the first
// name is not measured against it.
constexpr VXUINT32 kLongestName = 1024;

class ArchiveEachRun {
public:
    explicit ArchiveEachRun(ZipFile& zip)
        : m_zip(zip), m_options(zip.options()), m_recurse(m_options.getOptInt32(VX_OPT_RECURSE)),
          m_archives(zip, m_options.overwriteMode2)
    {}

    void run();

private:
    void prepareDestination();
    std::vector<VXString> findSources(const VXString& name);
    void archive(const VXString& source);
    VXString makeName(const VXString& source, VXUINT32 number) const;
    /// A file's name would give away what an encrypted directory hides.
    bool isNumbered() const { return m_options.getOptInt32(VX_OPT_ENCRYPT_DIRECTORY) != 0; }

    ZipFile& m_zip;
    // m_recurse and m_archives are initialised from this member, so it must stay declared before
    // them.
    ZipOptions& m_options;
    const bool m_recurse;
    SingleArchives m_archives;
    // The number the latest archive ended with; it stays 0 when archives are not numbered.
    VXUINT32 m_lastNumber = 0;
    // Sources already taken up, whether stored or not, so that a file matched by two names is
    // archived once.
    std::set<VXString> m_seen;
    std::vector<VXString> m_stored;
    /// The files of each archive to upload.
    std::vector<std::vector<VXString>> m_uploads;
    bool m_failed = false;
};

void ArchiveEachRun::run()
{
    excludeLogFiles(m_zip);
    prepareDestination();
    const std::vector<VXString> names = m_options.fileSpecs.empty() ? std::vector<VXString>{L"*"} : m_options.fileSpecs;
    for (const VXString& name : names) {
        for (const VXString& source : findSources(name))
            archive(source);
    }

    const bool onlyTried = m_options.preview || m_options.isOptionSpecified(OPT_LISTFILE);
    // A trial is judged by the sources it took up, a real run by the archives it made.
    if (onlyTried ? m_seen.empty() : m_stored.empty())
        failCommand(ERR_NOTHING_TO_DO);
    if (onlyTried || m_failed)
        return;

    // An archive may have been written over a file that was archived before it.
    std::erase_if(m_stored, [&](const VXString& source) { return m_archives.isOutput(source); });
    if (m_options.transferGiven) {
        HeldFiles uploads(m_uploads);
        const std::vector<VXString> arrived = uploadArchives(m_zip, uploads);
        uploads.release();
        const std::set<VXString> arrivedSet(arrived.begin(), arrived.end());
        std::vector<VXString> lost(uploads.names().begin(), uploads.names().end());
        std::erase_if(lost, [&](const VXString& file) { return arrivedSet.contains(file); });
        m_archives.setUndelivered(lost);
        // Another run may have put an archive of its own in the place of one of ours since.
        const auto whyNotOurs = [&](const VXString& file) {
            return m_archives.isOutput(file) ? uploads.whyNotStillSent(file)
                                             : VXString(L"another file took its name after it was made");
        };
        std::vector<VXString> ours;
        // An empty reason means that the file is still the one that was sent.
        std::ranges::copy_if(arrived, std::back_inserter(ours),
                             [&](const VXString& file) { return whyNotOurs(file).isEmpty(); });
        m_archives.setDelivered(ours);
        if (m_options.moveArchive)
            removeMovedFilesExcept(m_zip, m_archives.movableAfterUpload(arrived), whyNotOurs);
    }
    // A source whose archive did not arrive stays beside it, so that a later run can send it; its error named it.
    std::erase_if(m_stored, [&](const VXString& source) { return m_archives.isUndelivered(source); });
    if (m_options.move)
        removeMovedFiles(m_zip, m_stored, [&](const VXString& source) { return m_archives.isSafeToRemove(source); });
}

void ArchiveEachRun::prepareDestination()
{
    m_options.adjustArchiveEachDestination();
    const VXString& destination = m_options.archiveEachDestination;
    // An empty destination stays empty: makeName() then puts each archive into the folder of its
    // source.
    if (destination.isEmpty() || g_pFileSystem->isFolder(destination))
        return;
    bool made = false;
    try {
        made = g_pFileSystem->createFolder(destination);
    } catch (const VXFileException&) {
        // A file in the way, or no right to write: either way the folder is not there.
    }
    // No archive of the run could be made without it.
    if (!made)
        failCommand(ERR_CANNOT_CREATE, destination);
}

std::vector<VXString> ArchiveEachRun::findSources(const VXString& name)
{
    VXString pattern = name;
    if (g_pFileSystem->isFolder(name)) {
        FileSystem::getFullPathNoResolveLinks(pattern, name);
        // Escaping makes a folder whose own name holds wildcard characters stand for itself; just
        // the added "*" matches freely.
        pattern = withTrailingSlash(escapeWildCards(pattern.view())) + L"*";
    }
    const VXFileSearchPtr search = vxCreateFileSearch(nullptr);
    search->find(pattern, VX_SEARCH_CASE_SENSITIVE | (m_recurse ? VX_SEARCH_RECURSE : 0), m_options.filter, nullptr);
    for (const VXFileSearch::UnreadFolder& folder : search->getUnreadFolders())
        reportWarning(WARN_CANNOT_OPEN, folder.path);

    // A destination below the start of the search holds archives, not sources.
    const std::wstring_view destination = m_options.archiveEachDestination.view();
    const std::wstring_view start = vxView(search->getSearchPath());
    // With the start "/a/" and the destination "/a/out/", "/a/out/x.zip" is dropped and "/a/b.txt"
    // stays. When both are the same folder nothing is dropped, since the prefix would fit every
    // file found; there isOutput() in archive() keeps the run's own archives out.
    const bool skipsDestination = m_recurse && destination.size() > start.size() && destination.starts_with(start);

    std::vector<VXString> sources(search->getCount());
    for (VXUINT32 index = 0; index < sources.size(); ++index)
        search->getFileName(index, sources[index]);
    std::erase_if(sources,
                  [&](const VXString& source) { return skipsDestination && source.view().starts_with(destination); });
    if (sources.empty() && !leadsAnywhere(name, m_recurse))
        reportWarning(WARN_CANNOT_OPEN, name);
    else if (sources.empty() && !g_pFileSystem->isFolder(name))
        reportIfTypeLeftOut(*m_options.filter, name);
    return sources;
}

void ArchiveEachRun::archive(const VXString& source)
{
    // For the names "a.txt" and "*", the second search finds both "a.txt" again, which m_seen
    // stops, and the new "a.txt.zip", which isOutput() stops.
    if (m_archives.isOutput(source) || !m_seen.insert(source).second)
        return;

    VXUINT32 number = isNumbered() ? m_lastNumber + 1 : 0;
    // The callback supplies a further name by raising number, and gives up before number could
    // wrap round to 0. If m_lastNumber is 4, the first name is "5.zip" and the next "6.zip";
    // without numbering they are "a.txt.zip" and "a.txt.1.zip".
    const bool stored = m_archives.create(source, makeName(source, number), [&](VXString& name) {
        name = makeName(source, ++number);
        return number != VXUINT32_MAX && name.length() <= kLongestName;
    });
    // Kept even when the archive failed, so the next source starts beyond each number tried here.
    if (isNumbered())
        m_lastNumber = number;
    m_failed |= !stored;
    if (!stored)
        return;
    m_stored.push_back(source);
    // Taken now, while m_zip still stands for this source's archive. The entries match those of
    // m_stored until run() starts to erase from that list.
    m_uploads.push_back(m_zip.getSegmentList());
}

/// "a.txt.zip" for the number 0, then "a.txt.1.zip"; or just "1.zip".
VXString ArchiveEachRun::makeName(const VXString& source, VXUINT32 number) const
{
    const VXString& destination = m_options.archiveEachDestination;
    VXString name = destination.isEmpty() ? getFolderOf(source.view()) : destination;
    if (!isNumbered())
        name = name + vxFileNameFindName(source) + L".";
    // A numbered archive starts from 1, so its name never shrinks to the bare extension.
    if (number != 0)
        name += vxTextFormatted(nullptr, L"%1!lu!.", number);
    return parseName(m_options, name + getWrittenExtension(m_options, m_options.archiveType)).path;
}

} // namespace

void createArchiveEach(ZipFile& zip)
{
    ArchiveEachRun(zip).run();
}
