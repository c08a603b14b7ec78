#include "engine/extract/TreeExtraction.h"

#include "core/ScopeExit.h"
#include "engine/DataCheckListener.h"
#include "engine/ItemProgress.h"
#include "engine/ItemRange.h"
#include "engine/extract/TargetFile.h"
#include "fs/FileSystem.h"
#include "model/ArchiveFolder.h"
#include "model/ItemPath.h"

#include <Arcavel/VXAltStream.h>
#include <Arcavel/VXItemFilter.h>
#include <Arcavel/VXSHLink.h>
#include <Arcavel/VXStreamFactory.h>

#include <algorithm>
#include <string_view>

#include <sys/stat.h>

namespace {

VX_LINK_TYPE linkTypeOf(VXArchiveItem* item)
{
    const auto* link = item->hasFlag(VX_ITEM_FLAG_LINK) ? vx_qi<VXSHLink>(item) : nullptr;
    return link ? link->isLink() : VX_LINK_NONE;
}

/// Empty for the kinds of stream that are not written.
VXString sideFileSuffix(VXArchiveItem* stream)
{
    const auto* chain = vx_qi<VXAltStreamChain>(stream);
    switch (chain ? chain->getAltStreamType() : VX_ALT_STREAM_NONE) {
    case VX_ALT_STREAM_NTFS_STREAM:
        return VXString(L"@@NTFS@STREAM@") + stream->getName();
    case VX_ALT_STREAM_MAC_RESOURCE_FORK:
        return L"@@MAC@RESOURCE-FORK@rsrc";
    default:
        return {};
    }
}

} // namespace

VXUINT32 vxExtractItem(const ExtractRequest& request, VXArchiveItem* item)
{
    TreeExtraction extraction(request);
    const VXUINT32 count = extraction.extractItem(item);
    extraction.applyFolderStats();
    return count;
}

VXUINT32 TreeExtraction::extractItem(VXArchiveItem* item)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER, "pItem == __null");
    return extractItem(item, {m_request.folder, m_request.destination, false});
}

VXUINT32 TreeExtraction::extractItem(VXArchiveItem* item, const Place& place)
{
    // Of the items that share one file, the first to be extracted brings the data and the others link to it.
    VXArchiveItem* named = followLink(item);
    VXArchiveItem* holder = named ? findHardLinkTarget(named) : nullptr;
    if (!holder) {
        vxCheckAbort(reportUnresolvedLink(item));
        return 0;
    }
    const bool shared =
        !hasOption(VX_ITEM_OPTION_HARD_LINKS) && (holder != named || holder->hasFlag(VX_ITEM_FLAG_LINK_TARGET));
    const VXString earlierPath = shared ? m_linkMap->find(holder) : VXString();

    // A link is chosen by its own name, and by the record of the data that it stands for.
    Job job{.item = holder, .climbsOut = place.climbsOut, .linkEntry = holder != named ? named : nullptr};
    nameTarget(job, item, place.path, place.folder);
    describe(job, place.folder ? VX_ITEM_STAT_FULL_NAME : 0);
    if (!place.folder || holder != item)
        job.stat.setName(item->getPath());
    if (job.item->hasFlag(VX_ITEM_FLAG_FOLDER)) {
        vxTrimSelectedName(*job.item, job.stat.getName());
        return extractFolder(job);
    }

    // The data are there already: the link needs none of its own.
    if (!earlierPath.isEmpty()) {
        job.item = named;
        linkTo(job, earlierPath);
    }
    bool created = false;
    const bool succeeded = extractFile(job, m_request.filter, created);
    if (created && shared && earlierPath.isEmpty())
        m_linkMap->add(holder, job.target);
    return succeeded ? 1 : 0;
}

/// The item to extract in the place of a symbolic link, if the options ask for that; null when there is none.
VXArchiveItem* TreeExtraction::followLink(VXArchiveItem* item) const
{
    if (!hasOption(VX_ITEM_OPTION_FOLLOW_SYMLINKS) || linkTypeOf(item) != VX_LINK_SYMBOLIC)
        return item;
    VXArchiveItem* target = vx_qi<VXSHLink>(item)->getLinkedItem(0);
    const bool endless =
        target && target->hasFlag(VX_ITEM_FLAG_FOLDER) &&
        (std::ranges::count(m_openFolders, target) > 0 || m_openFolders.size() >= ArchiveFolder::kMaxDepth);
    return endless ? nullptr : target;
}

/// The item that holds the data of a hard link; any other item holds its own. Null when there is none.
VXArchiveItem* TreeExtraction::findHardLinkTarget(VXArchiveItem* item) const
{
    return linkTypeOf(item) == VX_LINK_HARD ? hardLinkTargetOf(item) : item;
}

VXUINT32 TreeExtraction::extractFolder(Job& job)
{
    if (job.target.endsWith(L'/') && job.target.length() > 1)
        job.target.truncate(job.target.length() - 1);

    VXUINT32 count = 0;
    if (hasFlag(VX_EXTRACT_KEEP_PATH)) {
        const VXUINT32 result = extractFolderItself(job);
        if (result == VX_E_FILE_CANNOT_DELETE && job.item->hasFlag(VX_ITEM_FLAG_VIRTUAL))
            return 0;
        count = result == VX_S_OK ? 1 : 0;
    }
    return hasFlag(VX_EXTRACT_RECURSE) ? count + extractContents(job) : count;
}

VXUINT32 TreeExtraction::extractFolderItself(Job& job)
{
    const bool real = !job.item->hasFlag(VX_ITEM_FLAG_VIRTUAL);
    VXUINT32 result = VX_S_OK;
    try {
        if (real)
            vxCheckAbort(m_progress.begin(job.item, itemKind(), job.target, 0));
        result = performFolderExtract(job);
    } catch (...) {
        result = vxCurrentExceptionStatus();
    }

    if (real || result == VX_E_FILE_CANNOT_DELETE) {
        const VXUINT32 answer = real ? m_progress.end(job.item, itemKind(), job.target, result)
                                     : m_progress.result(job.item, itemKind(), job.target, result);
        vxCheckAbort(reportItem(job));
        vxCheckAbort(answer);
    }
    return vxCheckAbort(result);
}

VXUINT32 TreeExtraction::performFolderExtract(Job& job)
{
    if (m_request.filter && !m_request.filter->isMatch(job.stat))
        return VX_S_SKIP_FILTERED;
    if (const VXUINT32 status = checkTargetFolder(job); status != VX_S_OK)
        return status;
    if (!hasFlag(VX_EXTRACT_TEST))
        createFolder(job);
    // The entry of a ZIP folder may be signed.
    if (!job.item->hasFlag(VX_ITEM_FLAG_VIRTUAL) && m_request.reader->getArchiveType() == VX_ARCHIVE_TYPE_ZIP)
        m_request.reader->extractVerify(m_request.context, job.item, nullptr, nullptr);
    return VX_S_OK;
}

VXUINT32 TreeExtraction::extractContents(const Job& job)
{
    auto* folder = vx_qi<VXArchiveFolder>(job.item);
    if (!folder)
        return 0;
    m_openFolders.push_back(job.item);
    const ScopeExit leaveFolder([this] { m_openFolders.pop_back(); });

    const Place place{folder, job.target, job.climbsOut};
    VXUINT32 count = 0;
    for (VXArchiveItem* item : ItemRange::children(folder, VX_ITEM_FILES_AND_FOLDERS))
        count += extractItem(item, place);
    return count;
}

bool TreeExtraction::extractFile(Job& job, VXItemFilter* filter, bool& created)
{
    VXUINT32 result = VX_S_OK;
    std::exception_ptr critical;
    try {
        vxCheckAbort(m_progress.begin(job.item, itemKind(), job.target, job.item->getSize()));
        result = performFileExtract(job, filter, created);
    } catch (...) {
        result = vxCurrentExceptionStatus();
        if (vxIsCriticalExtractError(result))
            critical = std::current_exception();
    }
    const VXUINT32 endAnswer = m_progress.end(job.item, itemKind(), job.target, result);
    const VXUINT32 reportAnswer = reportItem(job);
    if (critical)
        std::rethrow_exception(critical);
    for (const VXUINT32 answer : {result, endAnswer, reportAnswer})
        vxCheckAbort(answer);

    if (result == VX_S_OK && job.item->hasFlag(VX_ITEM_FLAG_HAS_ALT_STREAMS) && hasFlag(VX_EXTRACT_ALT_STREAMS))
        extractAltStreams(job);
    return result == VX_S_OK;
}

VXUINT32 TreeExtraction::performFileExtract(Job& job, VXItemFilter* filter, bool& created)
{
    if (filter && !filter->isMatch(job.stat))
        return VX_S_SKIP_FILTERED;
    if (const VXUINT32 status = checkTargetFile(job); status != VX_S_OK)
        return status;

    // The passphrase is asked for here, before anything is overwritten.
    VXArchiveContext* const context = m_request.context;
    VXExtractArchive* const reader = m_request.reader;
    const VXUINT32 flags = streamFlags() | vxExtractFlagsOfEOL(m_options->getEOLMode());
    // A test reads the entry of a hard link too, as an extraction does where it links the name to data it made.
    if (hasFlag(VX_EXTRACT_TEST) && job.linkEntry && job.linkEntry != job.item) {
        if (const VXStreamPtr own = reader->extractStream(context, job.linkEntry, flags))
            own->copyTo(nullptr);
    }
    const VXStreamPtr source = reader->extractStream(context, job.item, flags);
    if (!source)
        return VX_E_NULL_POINTER;

    const bool writes = !job.target.isEmpty() && !hasFlag(VX_EXTRACT_TEST);
    const bool targetIsData = writes && S_ISLNK(job.stat.getMode()) && job.stat.getLinkName().isEmpty();
    // The check that failed has been reported, and a target that fails it could lead anywhere.
    if (targetIsData && !readLinkTarget(job, source))
        return VX_S_OK;

    TargetFile target(m_destination);
    if (writes)
        openTargetFile(job, target);
    try {
        if (!targetIsData) {
            ItemProgress progress(context, reader, job.item, source, target.stream(), job.item->getSize(), job.target);
            reader->extractVerify(context, job.item, source, progress.target());
            progress.finish();
        }
    } catch (const VXException& failure) {
        if (isDataDamage(failure.getStatus()))
            keepDamagedTarget(job, target, failure.getStatus());
        throw;
    }
    commitTarget(job, target, job.item->hasFlag(VX_ITEM_FLAG_ALT_STREAM) ? nullptr : &job.stat);
    created = target.isOwn();
    return VX_S_OK;
}

/// Some archives keep the target of a symbolic link as its data, which the reader could not read with the directory
/// where they are encrypted. They are read and checked before the link is made. False when the check failed.
bool TreeExtraction::readLinkTarget(Job& job, VXStream* source) const
{
    VX_RAISE_IF(job.item->getSize() == 0 || job.item->getSize() > VX_MAX_LINK_TARGET_SIZE,
                VX_E_FILE_CANNOT_CREATE_LINK);
    // The byte of room beyond the size lets the size check see data that go on.
    VXBuffer target;
    target.resize(job.item->getSize() + 1);
    VXArchiveContext* const context = m_request.context;
    const auto checks = vxMake<DataCheckListener>();
    if (context)
        context->addProgressListener(checks);
    const ScopeExit stopListening([&] {
        if (context)
            context->removeProgressListener(checks);
    });
    const VXUINT64 size =
        m_request.reader->extractVerify(context, job.item, source, vxCreateMemoryStream(target.data(), target.size()));
    if (checks->status() != VX_S_OK)
        return false;
    VX_RAISE_IF(size != job.item->getSize(), VX_E_FILE_CANNOT_CREATE_LINK);
    job.stat.setLinkName(VXString(std::string_view(reinterpret_cast<const char*>(target.data()), size)));
    return true;
}

void TreeExtraction::extractAltStreams(const Job& owner)
{
    auto* streams = vx_qi<VXItemCollection>(owner.item);
    if (!streams)
        return;
    for (VXArchiveItem* stream : ItemRange::children(streams, VX_ITEM_FILES_AND_FOLDERS)) {
        const VXString suffix = sideFileSuffix(stream);
        if (suffix.isEmpty())
            continue;
        Job job{stream, owner.target + suffix, VXStat(stream->getName(), VX_STAT_NAME), Destination::climbsOut(suffix)};
        job.stat.setModifyDate(stream->getDate(VX_DATE_MODIFY));
        bool created = false;
        extractFile(job, nullptr, created);
    }
}
