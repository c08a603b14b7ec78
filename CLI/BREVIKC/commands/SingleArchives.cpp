/*
 * Makes one archive for each source and remembers enough to tell later whether that source can be
 * deleted. A call of create picks and locks a name, points the shared ZipFile at it, adds the
 * source, records the identities of the files written and delivers them. isSafeToRemove and
 * isUndelivered answer from these records and the delivery marks, so they need create to have run
 * for the source. m_names catches a name used twice in a run, m_outputs the same file reached by
 * another name.
 */
#include "BREVIKC/commands/SingleArchives.h"

#include "BREVIKC/commands/Add.h"
#include "BREVIKC/commands/Deliver.h"
#include "BREVIKC/commands/Failures.h"
#include "BREVIKC/commands/FileNames.h"
#include "BREVIKC/commands/OtherRuns.h"
#include "BREVIKC/commands/archive/StreamArchive.h"
#include "BREVIKC/commands/archive/ZipFile.h"
#include "BREVIKC/console/Report.h"
#include "fs/FileSystem.h"

#include <algorithm>
#include <iterator>

SingleArchives::SingleArchives(ZipFile& zip, VX_OVERWRITE mode) : m_zip(zip), m_mode(mode)
{
    zip.initialize({{}, zip.options().archiveType});
    zip.printHeader(nullptr);
    // The sources have been searched by the time that they are added.
    zip.options().setOptInt32(VX_OPT_RECURSE, 0);
}

bool SingleArchives::create(const VXString& source, const VXString& name, const NextName& next)
{
    stopIfAborted();
    std::unique_ptr<ChangeLock> lock;
    const std::optional<VXString> output = chooseHeldName(source, name, next, lock);
    if (!output) {
        reportWarning(WARN_NO_UNIQUE_ARCHIVE, source);
        return false;
    }

    ZipOptions& options = m_zip.options();
    // A source whose own name holds a wildcard, such as a*.txt, must match only itself.
    options.fileSpecs = {escapeWildCards(source.view())};
    options.archiveName = *output;
    m_zip.initialize({*output, options.archiveType}, ZipFile::Existing::replace);
    m_zip.holdArchive(std::move(lock));
    // The version is taken before the file is read, so a change during the archiving shows up as a
    // difference in isSafeToRemove.
    Stored record{versionOfFile(source), {}};
    const bool stored = addToArchive(m_zip);
    if (options.preview || options.isOptionSpecified(OPT_LISTFILE))
        return stored;
    // A stream leaves no segment files to identify, so its source gets no entry in m_stored.
    if (m_zip.isStream()) {
        deliverNewArchive(m_zip);
        return stored;
    }

    const std::vector<VXString> files = m_zip.getSegmentList();
    // Identities are taken before the delivery, which may move the files away from these paths.
    for (const VXString& file : files) {
        const std::optional<VXFileIdentity> identity = identityOf(file);
        if (identity)
            m_outputs.insert(*identity);
        record.archive.emplace_back(file, identity);
    }
    if (stored)
        m_stored.insert_or_assign(source, std::move(record));

    const Delivery delivery = deliverNewArchive(m_zip);
    if (delivery == Delivery::moved)
        setDelivered(files);
    else if (delivery == Delivery::failed)
        setUndelivered(files);
    return stored;
}

bool SingleArchives::isUndelivered(const VXString& source) const
{
    const auto found = m_stored.find(source);
    return found != m_stored.end() && std::ranges::any_of(found->second.archive, [this](const auto& file) {
               return m_undelivered.contains(file.first);
           });
}

void SingleArchives::setDelivered(std::span<const VXString> files)
{
    m_delivered.insert(files.begin(), files.end());
}

void SingleArchives::setUndelivered(std::span<const VXString> files)
{
    m_undelivered.insert(files.begin(), files.end());
}

std::vector<VXString> SingleArchives::movableAfterUpload(std::span<const VXString> files) const
{
    std::vector<VXString> movable;
    std::ranges::copy_if(files, std::back_inserter(movable),
                         [this](const VXString& file) { return !m_undelivered.contains(file); });
    return movable;
}

bool SingleArchives::isOutput(VXCSTR name) const
{
    const std::optional<VXFileIdentity> identity = FileSystem::getFileIdentity(name, FileSystem::Links::keep);
    return identity && m_outputs.contains(*identity);
}

bool SingleArchives::isSafeToRemove(const VXString& source) const
{
    const auto found = m_stored.find(source);
    // A source whose version could not be told when it was stored gives false here; otherwise two
    // missing versions would compare as equal.
    if (found == m_stored.end() || !found->second.source || found->second.source != versionOfFile(source))
        return false;
    return std::ranges::all_of(found->second.archive, [this](const auto& file) {
        return m_delivered.contains(file.first) || (file.second && file.second == identityOf(file.first));
    });
}

std::optional<VXString> SingleArchives::chooseHeldName(const VXString& source, VXString name, const NextName& next,
                                                       std::unique_ptr<ChangeLock>& lock)
{
    // The archive before this one is done with; a process that held it still would wait for itself in its folder.
    m_zip.holdArchive(nullptr);
    const ZipOptions& options = m_zip.options();
    if (options.preview || options.isOptionSpecified(OPT_LISTFILE) || isStreamArchive(name))
        return chooseName(source, name, next);
    // Whether a name is free, or may be overwritten, is only known for sure while no other run can make or replace the
    // archive of that name.
    for (;;) {
        // Released before the next lock is taken, as the assignment alone would hold both at once.
        lock.reset();
        lock = holdArchiveAgainstOtherRuns(name);
        const std::optional<VXString> chosen = chooseName(source, name, next);
        if (!chosen || *chosen == name)
            return chosen;
        // chooseName has marked this name as taken and would refuse it in the next round. With
        // a.zip held and b.zip chosen, b.zip is unmarked, locked and judged again, and is returned
        // only if it is still the choice.
        m_names.erase(*chosen);
        name = *chosen;
    }
}

std::optional<VXString> SingleArchives::chooseName(const VXString& source, VXString name, const NextName& next)
{
    if (name == kStandardStream)
        return name;
    // When two sources ask for x.zip, the second moves on to another name here. In other modes the
    // insert below fails for it, unless chooseOutputName picks a different name.
    while (m_mode == VX_OVERWRITE_INCREMENT && next && m_names.contains(name)) {
        if (!next(name))
            return std::nullopt;
    }
    std::optional<VXString> chosen = chooseOutputName(m_mode, name, next);
    if (!chosen || isOutput(*chosen) || isSameFile(*chosen, source) || !m_names.insert(*chosen).second)
        return std::nullopt;
    return chosen;
}
