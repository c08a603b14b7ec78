#include "engine/extract/SolidExtraction.h"

#include "engine/ItemProgress.h"
#include "engine/ItemRange.h"
#include "engine/SpecialFile.h"
#include "fs/FileSystem.h"
#include "fs/SiblingName.h"
#include "model/ArchiveFolderItem.h"
#include "model/ItemPath.h"
#include "streams/EOLTranslationStream.h"
#include "streams/ItemIdStream.h"

#include <Arcavel/VXArchiveItemSet.h>
#include <Arcavel/VXItemFilter.h>
#include <Arcavel/VXSHLink.h>

#include <algorithm>
#include <ranges>

#include <unistd.h>

namespace {

/// Private names that are taken by another file already, before a copy is given up.
constexpr int kMaxKeepAttempts = 16;

/// Two trees over one archive have their own folder nodes but share the entries. Null for a virtual folder.
const VXArchiveItem* entryOf(VXArchiveItem* item)
{
    const auto* node = vx_qi<ArchiveFolderItem>(item);
    return node ? node->getRealItem() : item;
}

} // namespace

VXUINT32 SolidExtraction::select(const ExtractSelection& selection)
{
    struct Chosen {
        SolidExtraction& walk;
        std::vector<VXArchiveItem*> links;
    } chosen{*this, {}};
    const auto want = [](VXArchiveContext*, VXArchiveItem* item, void* self) {
        auto& [walk, links] = *static_cast<Chosen*>(self);
        if (const VXArchiveItem* entry = entryOf(item))
            walk.m_wanted->insert(entry);
        if (hardLinkTargetOf(item))
            links.push_back(item);
        return VX_S_OK;
    };
    m_wanted.emplace();
    selection.set->forEach(m_request.context, want, &chosen, selection.type, selection.excludeMask, selection.depth);
    findCarriers(chosen.links);
    return static_cast<VXUINT32>(m_wanted->size());
}

VXUINT32 SolidExtraction::run()
{
    if (!m_wanted && m_request.filter)
        findCarriersOfMatchingLinks();
    const VXUINT32 count = m_request.reader->extractArchive(m_request.context, onItem, this, streamFlags());
    if (m_request.reader->getArchiveFlags() & VX_ARCHIVE_FLAG_SEQUENTIAL)
        linkWhatTheDirectoryCalledLinks();
    return count;
}

SolidExtraction::~SolidExtraction()
{
    for (const auto& [path, kept] : m_keptFiles) {
        for (const auto& [order, name] : kept)
            g_pFileSystem->deleteFile(name);
    }
}

/// A reader of a stream offers an entry as its first header describes it, and the directory at the end, which alone
/// may say that it is a hard link, comes too late for it. An entry that came out an empty file beside the file of its
/// target is made the link that it is, where both are still the files that this run made. It takes the data that its
/// target's path held when it came, as a later entry of that path may have replaced them since. Without its target's
/// file the empty one goes, as a link goes whose data this run has not extracted, and so does one whose target no
/// entry is.
void SolidExtraction::linkWhatTheDirectoryCalledLinks()
{
    for (VXArchiveItem* item : ItemRange::tree(m_request.reader, VX_ITEM_FLAG_NON_FOLDER)) {
        VXArchiveItem* const target = hardLinkTargetOf(item);
        if (item->getSize() != 0)
            continue;
        try {
            if (!target) {
                dropUnresolvedLink(item);
                continue;
            }
            const VXString path = pathOf(item);
            const MadeFile* made = madeFileOf(path);
            const std::optional<VXString> targetPath = made ? dataBefore(target, made->order) : std::nullopt;
            if (made && !targetPath) {
                g_pFileSystem->deleteFile(path);
                vxCheckAbort(reportUnresolvedLink(item));
            }
            if (!targetPath || *targetPath == path)
                continue;
            Job job{.item = item, .target = path};
            describe(job, 0);
            linkTo(job, *targetPath);
            TargetFile file(m_destination);
            if (file.replace(job.target, job.stat) == VX_S_OK)
                file.commit(&job.stat);
        } catch (const VXException& failure) {
            // The empty file stays, and the item is named.
            vxCheckAbort(m_progress.result(item, itemKind(), nullptr, failure.getStatus()));
        }
    }
}

/// A hard link whose target is no entry: the empty file that this run made of it goes, and a test names it too.
void SolidExtraction::dropUnresolvedLink(VXArchiveItem* item)
{
    const auto* link = item->hasFlag(VX_ITEM_FLAG_LINK) ? vx_qi<VXSHLink>(item) : nullptr;
    if (!link || link->isLink() != VX_LINK_HARD)
        return;
    const VXString path = pathOf(item);
    const MadeFile* made = madeFileOf(path);
    if (made)
        g_pFileSystem->deleteFile(path);
    const bool tested =
        hasFlag(VX_EXTRACT_TEST) && (m_wanted ? m_wanted->contains(entryOf(item)) : matchesFilter(item, item));
    if (made || tested)
        vxCheckAbort(reportUnresolvedLink(item));
}

VXString SolidExtraction::pathOf(VXArchiveItem* item) const
{
    Job job{.item = item};
    describe(job, 0);
    nameTarget(job, item, m_request.destination, m_request.folder);
    return job.target;
}

/// What this run made at `path` and is still there, unchanged.
const SolidExtraction::MadeFile* SolidExtraction::madeFileOf(const VXString& path) const
{
    const auto made = m_madeFiles.find(std::wstring(vxView(path)));
    if (made == m_madeFiles.end() ||
        FileSystem::getFileIdentity(path, FileSystem::Links::keep) != made->second.identity)
        return nullptr;
    return &made->second;
}

/// The file that holds the data that `target`'s path held before the file of that `order` was made: the one there, a
/// copy that a later one replaced, or, where none was made before, the one there all the same.
std::optional<VXString> SolidExtraction::dataBefore(VXArchiveItem* target, VXUINT64 order) const
{
    const VXString path = pathOf(target);
    const MadeFile* made = madeFileOf(path);
    if (made && made->order < order)
        return path;
    if (const auto kept = m_keptFiles.find(std::wstring(vxView(path))); kept != m_keptFiles.end()) {
        const auto earlier = std::ranges::find_if(kept->second | std::views::reverse,
                                                  [&](const auto& copy) { return copy.first < order; });
        if (earlier != std::ranges::rend(kept->second))
            return earlier->second;
    }
    return made ? std::optional(path) : std::nullopt;
}

/// Before a later item replaces a file that this run made of an earlier one of its path, an empty file made since may
/// still turn out to be a hard link to it, and the input cannot give its data again. They keep a private name beside
/// it until the walk is over.
void SolidExtraction::keepEarlierCopy(const VXString& path)
{
    const MadeFile* made = madeFileOf(path);
    if (!made || made->order >= m_lastEmptyFile)
        return;
    const std::string file = vxNarrow(path);
    for (int attempt = 0; attempt < kMaxKeepAttempts; ++attempt) {
        const std::string name = SiblingName::make(file);
        if (link(file.c_str(), name.c_str()) == 0) {
            m_keptFiles[std::wstring(vxView(path))].emplace_back(made->order, VXString(name.c_str()));
            return;
        }
        // Without a copy the link is named as one whose data were not kept.
        if (errno != EEXIST)
            return;
    }
}

void SolidExtraction::findCarriers(std::span<VXArchiveItem* const> links)
{
    // A test reads every entry by itself, links included.
    if (hasFlag(VX_EXTRACT_TEST))
        return;
    for (VXArchiveItem* link : links) {
        VXArchiveItem* target = hardLinkTargetOf(link);
        const bool chosen = m_wanted ? m_wanted->contains(entryOf(target)) : matchesFilter(target, target);
        if (!chosen)
            m_carriers.try_emplace(entryOf(target), link);
    }
}

/// Without a directory the links are not known in advance; they then find no data that was passed over.
void SolidExtraction::findCarriersOfMatchingLinks()
{
    if (m_request.reader->getArchiveFlags() & VX_ARCHIVE_FLAG_SEQUENTIAL)
        return;
    std::vector<VXArchiveItem*> links;
    for (VXArchiveItem* item : ItemRange::tree(m_request.reader, VX_ITEM_FLAG_NON_FOLDER)) {
        if (VXArchiveItem* target = hardLinkTargetOf(item); target && matchesFilter(item, target))
            links.push_back(item);
    }
    findCarriers(links);
}

/// Whether the filter takes `data` under the name of `named`, which may be a link that brings them.
bool SolidExtraction::matchesFilter(VXArchiveItem* named, VXArchiveItem* data) const
{
    if (!m_request.filter)
        return true;
    VXStat stat;
    data->getStat(stat, VX_ITEM_STAT_FULL_NAME, nullptr);
    stat.setName(named->getPath());
    vxTrimSelectedName(*named, stat.getName());
    return m_request.filter->isMatch(stat);
}

VXUINT32 SolidExtraction::onItem(VXArchiveContext*, VXArchiveItem* item, VX_EXTRACT_PHASE phase, VXStreamPtr& stream,
                                 VXUINT32 result, void* self)
{
    auto& walk = *static_cast<SolidExtraction*>(self);
    if (phase == VX_EXTRACT_PHASE_SELECT)
        return walk.processExtractBegin(item);
    if (phase == VX_EXTRACT_PHASE_DONE)
        return walk.processExtractEnd(stream, result);
    try {
        return walk.m_openResult = walk.processExtract(stream);
    } catch (const VXException& failure) {
        return walk.m_openResult = failure.getStatus();
    }
}

VXUINT32 SolidExtraction::processExtractBegin(VXArchiveItem* item)
{
    const auto carrier = m_carriers.find(entryOf(item));
    m_named = carrier != m_carriers.end() ? carrier->second : item;
    if (m_named == item) {
        if (const VXUINT32 answer = takeFromSelection(item); answer != VX_S_OK)
            return answer;
        if (m_carriedLinks.contains(entryOf(item)))
            return VX_S_SKIP;
    } else {
        // Whatever becomes of the data, the link has had its turn and been reported.
        m_carriedLinks.insert(entryOf(m_named));
    }
    if (item->hasFlag(VX_ITEM_FLAG_FOLDER) && !hasFlag(VX_EXTRACT_KEEP_PATH))
        return VX_S_SKIP;

    m_job = {.item = item};
    m_openResult = VX_S_OK;
    m_begun = false;
    VXUINT32 result = VX_S_OK;
    try {
        describe(m_job, 0);
        nameTarget(m_job, m_named, m_request.destination, m_request.folder);
        m_job.stat.setName(m_named->getName());
        result = checkTarget();
    } catch (const VXException& failure) {
        result = failure.getStatus();
    }
    if (result != VX_S_OK)
        return report(result) == VX_E_ABORT ? VX_E_ABORT : result;
    if (!resolveHardLink())
        return reportUnresolvedLink(item) == VX_E_ABORT ? VX_E_ABORT : VX_E_FAIL;
    return VX_S_OK;
}

VXUINT32 SolidExtraction::takeFromSelection(VXArchiveItem* item)
{
    if (!m_wanted)
        return VX_S_OK;
    if (m_wanted->empty())
        return VX_E_CANCEL;
    return m_wanted->erase(entryOf(item)) > 0 ? VX_S_OK : VX_S_SKIP;
}

VXUINT32 SolidExtraction::checkTarget()
{
    // A hard link is judged by the data that it stands for, as in the walk over the tree.
    VXArchiveItem* const target = hardLinkTargetOf(m_job.item);
    if (!matchesFilter(m_named, target ? target : m_job.item))
        return VX_S_SKIP_FILTERED;
    if (!m_job.item->hasFlag(VX_ITEM_FLAG_FOLDER))
        return checkTargetFile(m_job);
    return m_job.item->hasFlag(VX_ITEM_FLAG_VIRTUAL) ? VX_S_OK : checkTargetFolder(m_job);
}

/// False for a hard link whose data this run has not extracted: the walk cannot go back for them.
bool SolidExtraction::resolveHardLink()
{
    auto* link = m_job.item->hasFlag(VX_ITEM_FLAG_FOLDER) ? nullptr : vx_qi<VXSHLink>(m_job.item);
    if (!link || link->isLink() != VX_LINK_HARD || hasFlag(VX_EXTRACT_TEST))
        return true;
    const VXString path = m_linkMap->find(link->getLinkedItem(0));
    if (path.isEmpty())
        return false;
    linkTo(m_job, path);
    return true;
}

VXUINT32 SolidExtraction::processExtract(VXStreamPtr& stream)
{
    const bool isFolder = m_job.item->hasFlag(VX_ITEM_FLAG_FOLDER);
    const bool writes = !m_job.target.isEmpty() && !hasFlag(VX_EXTRACT_TEST);
    m_target.emplace(m_destination);
    if (writes && !isFolder) {
        if (m_request.reader->getArchiveFlags() & VX_ARCHIVE_FLAG_SEQUENTIAL)
            keepEarlierCopy(m_job.target);
        openTargetFile(m_job, *m_target);
        if (!m_target->exists())
            return VX_S_SKIP;
    }

    m_begun = true;
    const VXUINT32 answer = m_progress.begin(m_job.item, itemKind(), m_job.target, m_job.item->getSize());
    if (answer != VX_S_OK)
        return answer;
    if (!isFolder)
        stream = buildOutput();
    else if (writes)
        createFolder(m_job);
    return VX_S_OK;
}

VXStreamPtr SolidExtraction::buildOutput()
{
    VXArchiveItem* const item = m_job.item;
    VXStream* output = m_target->stream();
    const auto prepend = [&](VXStream* filter) {
        if (filter != output)
            output = m_filters.emplace_back(filter);
    };

    if (const VX_EOL lineEnds = m_options->getEOLMode(); output && lineEnds != VX_EOL_NONE) {
        const VXUINT32 textTestSize = item->hasFlag(VX_ITEM_FLAG_TEXT) ? 0 : VX_EXTRACT_TEXT_TEST_SIZE;
        prepend(EOLTranslationStream::create(output, lineEnds, textTestSize));
    }
    prepend(vxGetItemIdStream(m_request.context, output, m_request.reader, item));
    const VXPtr<ProgressStream> progress = ProgressStream::create(m_request.context, m_request.reader);
    progress->reset(output, item, VX_PROGRESS_EXTRACT, item->getSize(), m_job.target);
    prepend(progress);
    return output;
}

VXUINT32 SolidExtraction::processExtractEnd(VXStreamPtr& stream, VXUINT32 result)
{
    stream.release();
    // Not every reader passes on what the callback answered when it was asked for the target.
    if (m_openResult != VX_S_OK)
        result = m_openResult;
    try {
        if (result == VX_S_OK)
            commit();
    } catch (const VXException& failure) {
        result = failure.getStatus();
    }
    m_filters.clear();
    // A file that damage cut short keeps what came before it, if anything did.
    if (m_target && isDataDamage(result) && m_target->stream() && m_target->stream()->tell() > 0)
        keepDamagedTarget(m_job, *m_target, result);
    m_target.reset();

    const VXUINT32 answer = report(result);
    return result == VX_E_ABORT ? VX_E_ABORT : answer;
}

void SolidExtraction::commit()
{
    for (; !m_filters.empty(); m_filters.pop_back())
        m_filters.back()->close();
    if (!m_target)
        return;
    commitTarget(m_job, *m_target, &m_job.stat);

    // Without a directory, any item of a format that has links may turn out to be the target of one.
    const bool unknownAhead = (m_request.reader->getArchiveFlags() & VX_ARCHIVE_FLAG_SEQUENTIAL) != 0;
    const bool mayBeTarget =
        m_job.item->hasFlag(VX_ITEM_FLAG_LINK_TARGET) || (unknownAhead && vx_qi<VXSHLink>(m_job.item));
    if (mayBeTarget && m_target->isOwn())
        m_linkMap->add(m_job.item, m_job.target);
    // Neither a link nor a special file, which have a name or no data of their own.
    const bool madeFile = m_job.stat.getLinkName().isEmpty() && !vxIsSpecialFile(m_job.stat);
    if (unknownAhead && m_target->isOwn() && madeFile && !hardLinkTargetOf(m_job.item)) {
        if (const auto identity = FileSystem::getFileIdentity(m_job.target, FileSystem::Links::keep)) {
            m_madeFiles.insert_or_assign(std::wstring(vxView(m_job.target)), MadeFile{*identity, ++m_madeCount});
            if (m_job.item->getSize() == 0)
                m_lastEmptyFile = m_madeCount;
        }
    }
}

VXUINT32 SolidExtraction::report(VXUINT32 result)
{
    const VXUINT32 answer = m_begun ? m_progress.end(m_job.item, itemKind(), m_job.target, result)
                                    : m_progress.result(m_job.item, itemKind(), m_job.target, result);
    const VXUINT32 countAnswer = reportItem(m_job);
    return answer == VX_E_ABORT ? VX_E_ABORT : countAnswer;
}
