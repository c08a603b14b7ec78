// The editable archive: loading it, and what it tells about itself.

#include "engine/edit/DelayArchive.h"

#include "engine/CreateArchive.h"
#include "engine/edit/DelayArchiveItem.h"
#include "engine/edit/MovedSources.h"
#include "engine/edit/TreeCopy.h"

#include <Arcavel/VXArchiveFactory.h>
#include <Arcavel/VXFileException.h>
#include <Arcavel/VXZip.h>

namespace {

bool holdsOneFile(VX_ARCHIVE_TYPE type)
{
    return type == VX_ARCHIVE_TYPE_BZIP2 || type == VX_ARCHIVE_TYPE_GZIP || type == VX_ARCHIVE_TYPE_UUE ||
           type == VX_ARCHIVE_TYPE_XXE || type == VX_ARCHIVE_TYPE_HQX || type == VX_ARCHIVE_TYPE_Z;
}

bool isWritable(VX_ARCHIVE_TYPE type)
{
    if (holdsOneFile(type))
        return type != VX_ARCHIVE_TYPE_HQX && type != VX_ARCHIVE_TYPE_Z;
    return type == VX_ARCHIVE_TYPE_ZIP || type == VX_ARCHIVE_TYPE_OPENPGP || vxIsTarType(type);
}

// Whether the current items fit the format. A zip may be empty, while other writable types need at
// least one item and the single-file types exactly one. Each `next()` advances the iterator, so
// the order of the tests counts: a gzip with two items passes the first `next()`, and the second
// one makes the result false. Deleted and virtual items are ignored.
bool canHold(VX_ARCHIVE_TYPE type, VXArchiveFolder* items)
{
    if (type == VX_ARCHIVE_TYPE_ZIP)
        return true;
    const auto entries = items->itemIterator(VX_ITEM_FILES_AND_FOLDERS, true, VX_ITEM_SORT_NONE,
                                             VX_ITEM_FLAG_DELETED | VX_ITEM_FLAG_VIRTUAL);
    return isWritable(type) && entries->next() && !(holdsOneFile(type) && entries->next());
}

} // namespace

// A null `fileName` is no error but starts a new, empty archive of the given type. With a name,
// the archive must exist and open.
VXDelayArchivePtr vxOpenDelayFile(VXSession* session, VXArchiveContext* context, VXCSTR fileName, VX_ARCHIVE_TYPE type,
                                  VXArchiveOptions* options)
{
    VXExtractArchivePtr source;
    if (fileName) {
        source = vxOpenArchiveFile(session, context, fileName, type, options);
        if (!source)
            vxRaiseFile(VX_E_FILE_NOT_FOUND, fileName);
    }
    return DelayArchive::create(session, type, source, options);
}

VXDelayArchivePtr vxOpenDelayStream(VXSession* session, VXArchiveContext* context, VXStream* stream,
                                    VX_ARCHIVE_TYPE type, VXArchiveOptions* options)
{
    VXExtractArchivePtr source;
    if (stream) {
        source = vxOpenArchiveStream(session, context, stream, type, options);
        VX_RAISE_IF(!source, VX_E_ARCHIVE_INVALID_FORMAT);
    }
    return DelayArchive::create(session, type, source, options);
}

VXDelayArchivePtr DelayArchive::create(VXSession* session, VX_ARCHIVE_TYPE type, VXExtractArchive* source,
                                       VXArchiveOptions* options)
{
    VX_RAISE_IF(!session, VX_E_INVALID_PARAMETER, "pSession == __null");
    // Whether a message needs a tar inside is decided when it is saved.
    const auto archive =
        vxMake<DelayArchive>(session, type == VX_ARCHIVE_TYPE_OPENPGP_TAR ? VX_ARCHIVE_TYPE_OPENPGP : type);
    // Loading must come before the options are set, because it may replace the type with that of
    // the source, and default options depend on the type.
    archive->load(source);
    archive->setOptions(options);
    return archive;
}

DelayArchive::DelayArchive(VXSession* session, VX_ARCHIVE_TYPE type) : m_type(type)
{
    m_pSession = session;
    m_pRootFolder = ArchiveRootFolder::create();
}

DelayArchive::~DelayArchive()
{
    // The sources of a move that was held stay.
    m_heldMove.reset();
    m_pRootFolder->removeAll();
}

void DelayArchive::removeMovedSources()
{
    // Moved out of the member first, so the sources are removed at most once: a second call finds
    // nothing, even if this removal throws.
    if (const std::unique_ptr<HeldMove> held = std::move(m_heldMove))
        held->sources.remove(*vx_qi<CreateArchive>(held->writer), held->wipe);
}

// Starts over from `source`, or as an empty archive if that is null. The tree, name, flags and
// item options of an earlier load are all replaced.
void DelayArchive::load(VXExtractArchive* source)
{
    m_pRootFolder->removeAll();
    m_pSourceArchive = source;
    m_sourceName.empty();
    if (source) {
        // The type that the source reports wins over the one the caller asked for. It is set
        // before the code below that depends on it.
        m_type = source->getArchiveType();
        m_flags = source->getArchiveFlags();
        m_pItemOptions = source->getItemOptions();
        m_sourceFiles = ArchiveFiles(source);
        VXStat stat;
        source->getStat(&stat);
        if (stat.has(VX_STAT_NAME))
            m_sourceName = stat.getName();
    } else {
        // A new archive of a single-file type is flat, as it has no place for folders.
        m_flags = VX_ARCHIVE_FLAG_CASE_SENSITIVE | (holdsOneFile(m_type) ? VX_ARCHIVE_FLAG_FLAT : 0);
        m_pItemOptions = vxCreateItemOptions(m_type);
    }

    m_pRootFolder->assign(this);
    m_pRootFolder->setComment(source ? source->getComment() : nullptr);
    if (source)
        vxCopyTree(source, *m_pRootFolder);

    m_delayFlags = ALLOW_EDIT | ALLOW_SAVE_AS;
    // Saving in place needs an existing source in one segment and a writable type. A source with
    // three segments, or a new archive, can only be saved under a name. The inner type is tested,
    // so that a wrapped archive is judged by what it wraps.
    if (source && source->getSegmentCount() <= 1 && isWritable(vxInnerArchiveType(m_type)))
        m_delayFlags |= ALLOW_SAVE;
    m_reportedDelayFlags = m_delayFlags;
}

void DelayArchive::setOptions(VXArchiveOptions* options)
{
    m_pOptions = options ? VXPtr(options) : vxCreateArchiveOptions(m_type);
}

void* DelayArchive::getInterface(VXUINT32 id)
{
    // The edited tree and this archive's own session and options answer first. The source is asked
    // only for interfaces that are unknown here; in the reverse order it could answer with its
    // unedited tree.
    if (void* own = TreeArchive::getInterface(id))
        return own;
    return m_pSourceArchive ? m_pSourceArchive->getInterface(id) : nullptr;
}

VXCSTR DelayArchive::getComment() const
{
    const VXString& comment = m_pRootFolder->getComment();
    return comment.isEmpty() && m_pSourceArchive ? m_pSourceArchive->getComment() : comment.str();
}

VXUINT32 DelayArchive::getSegmentCount() const
{
    return m_pSourceArchive ? m_pSourceArchive->getSegmentCount() : 1;
}

VXUINT32 DelayArchive::getStat(VXStat* stat)
{
    if (m_pSourceArchive)
        return m_pSourceArchive->getStat(stat);
    // Without a source there is nothing to describe, and the empty mask tells the caller that no
    // field is valid.
    if (stat)
        stat->setUsageMask(VX_STAT_NONE);
    return 0;
}

VXUINT32 DelayArchive::getDelayFlags(VXBOOL recompute)
{
    // Each recomputation starts from the stored flags, so a lost permission can return. Adding a
    // second file to a gzip takes `ALLOW_SAVE` away, and deleting one of the two brings it back.
    // Without `recompute` the caller gets the last reported result.
    if (recompute) {
        m_reportedDelayFlags = m_delayFlags | (m_pRootFolder->isDirty() ? MODIFIED : 0);
        if (!canHold(vxInnerArchiveType(m_type), m_pRootFolder))
            m_reportedDelayFlags &= ~ALLOW_SAVE;
    }
    return m_reportedDelayFlags;
}

void DelayArchive::setComment(VXCSTR comment)
{
    requireDelayFlag(ALLOW_EDIT);
    m_pRootFolder->setComment(comment);
    // Kept in the stored flags, so every later recomputation includes it. The reported flags show
    // it only after such a recomputation.
    m_delayFlags |= MODIFIED;
}

void DelayArchive::requireDelayFlag(VXUINT32 flag) const
{
    // Tests the stored flags and not the reported ones, so the outcome does not depend on when a
    // caller last recomputed.
    VX_RAISE_IF(!(m_delayFlags & flag), VX_E_ARCHIVE_CANNOT_MODIFY);
}

bool DelayArchive::hasEncryptedDirectory() const
{
    // The query gives null if there is no source or if it has no such zip record, and both count
    // as not encrypted.
    const auto* end = vx_qi<VXZipCentralEndCompress>(m_pSourceArchive);
    return end && end->getEncryptMethod(nullptr, nullptr) != VX_ENCRYPT_METHOD_NONE;
}

void DelayArchive::inheritEncryption(DelayArchiveItem& item) const
{
    // Leaves the item's own encryption settings alone. It also guarantees that the query below
    // finds the interface, which is why its result is used without a null check.
    if (!hasEncryptedDirectory())
        return;
    VXUINT32 keyLength = 0;
    VXUINT32 flags = 0;
    const auto method = vx_qi<VXZipCentralEndCompress>(m_pSourceArchive)->getEncryptMethod(&keyLength, &flags);
    item.setEncryptMethod(method, keyLength, flags);
}
