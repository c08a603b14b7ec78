/*
 * Implements the node that stands for a folder in its parent level and owns the level below it.
 * With a real item, which is the archive's own entry for the folder, the node passes names, flags
 * and attributes through to it. Without one it is virtual and answers from m_name, m_virtualFlags
 * and fixed values. A node can change between the two states while its contents stay in place.
 */
#include "model/ArchiveFolderItem.h"

#include "model/EncryptSettings.h"
#include "model/ItemPath.h"

#include <sys/stat.h>

namespace {

// A folder without an entry of its own shows as a directory with the permissions rwxr-xr-x.
constexpr VXUINT32 kVirtualAttributes = vxAttributesOfMode(S_IFDIR | 0755) | VX_ATTR_DIRECTORY;
constexpr VXUINT32 kVirtualUsage = VX_STAT_NAME | VX_STAT_ATTRIBUTES | VX_STAT_SIZE | VX_ITEM_USAGE_COMPRESS_METHOD |
                                   VX_ITEM_USAGE_COMPRESS_SIZE | VX_ITEM_USAGE_ENCRYPT_METHOD;

} // namespace

VXPtr<ArchiveFolderItem> ArchiveFolderItem::create(VXCSTR name, VXUINT32 nameLength)
{
    VX_RAISE_IF(!name || !*name || nameLength == 0, VX_E_INVALID_PARAMETER);
    VXPtr<ArchiveFolderItem> node = vxMake<ArchiveFolderItem>();
    node->m_name.append(name, nameLength);
    return node;
}

VXPtr<ArchiveFolderItem> ArchiveFolderItem::create(VXArchiveItemUpdate* item)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER);
    VXPtr<ArchiveFolderItem> node = vxMake<ArchiveFolderItem>();
    // An entry may be a folder only by the trailing slash of its path, so its flags are brought
    // into line here.
    item->setFlags(VX_ITEM_FLAG_FOLDER, VX_ITEM_FLAG_NON_FOLDER);
    // The item gets its parent later, when insertFolder calls setParentFolder on the node.
    node->m_realItem = item;
    return node;
}

ArchiveFolderItem::ArchiveFolderItem()
{
    // Entries inserted into the contents will see this node as their parent.
    m_contents->setFolder(this);
}

ArchiveFolderItem::~ArchiveFolderItem()
{
    // Someone else may still hold the level, and nothing in it may be left pointing here.
    m_contents.get()->removeAll();
    m_contents.get()->setFolder(nullptr);
}

void* ArchiveFolderItem::getInterface(VXUINT32 id)
{
    // This is how ArchiveFolder gets from an entry to the level below it.
    if (id == VX_IID_ARCHIVE_FOLDER_IMPL)
        return m_contents.get();
    // Asked of an item, a collection means its alternate streams, which only the entry can have.
    if (void* own = id == VX_IID_ITEM_COLLECTION ? nullptr : VXInterface::getInterface(id))
        return own;
    // Whatever the node does not implement comes from the real item, so a virtual folder yields
    // null here.
    return m_realItem ? m_realItem->getInterface(id) : nullptr;
}

void ArchiveFolderItem::setRealItem(VXArchiveItemUpdate* item)
{
    m_realItem = item;
    // The item gets the parent of the node, not the node itself: both stand for the same place in
    // the tree.
    if (item)
        item->setParentFolder(m_parent);
}

void ArchiveFolderItem::convertToReal(VXArchiveItemUpdate* item)
{
    VX_RAISE_IF(!item, VX_E_INVALID_PARAMETER);
    m_name.empty();
    setRealItem(item);
}

void ArchiveFolderItem::removeRealItem()
{
    // The name has to be copied while the real item can still supply it.
    m_name = getName();
    m_realItem.release();
}

void ArchiveFolderItem::setName(VXCSTR name)
{
    VX_RAISE_IF(!name, VX_E_INVALID_PARAMETER);
    // Renaming does not move the node within its parent's sorted list, so a search by name may
    // then miss it.
    if (m_realItem)
        m_realItem->setName(name);
    else
        m_name = name;
}

VXUINT32 ArchiveFolderItem::setFlags(VXUINT32 set, VXUINT32 clear)
{
    if (m_realItem)
        return m_realItem->setFlags(set, clear);
    // Clearing comes before setting, so a bit in both masks ends up set: 0x1 with set 0x2 and
    // clear 0x3 becomes 0x2. Only the low 16 bits are kept.
    m_virtualFlags = static_cast<VXUINT16>((m_virtualFlags & ~clear) | set);
    return getFlags();
}

void ArchiveFolderItem::setParentFolder(VXArchiveFolder* parent)
{
    m_parent = parent;
    if (m_realItem)
        m_realItem->setParentFolder(parent);
}

VXArchiveRootFolder* ArchiveFolderItem::getArchive() const
{
    return vxGetArchiveOf(m_parent);
}

VXUINT32 ArchiveFolderItem::getFlags() const
{
    // The virtual bit follows from the lack of a real item and cannot be cleared through setFlags.
    // The folder bits are likewise added on each call, the second from the present contents.
    const VXUINT32 flags =
        m_realItem ? m_realItem->getFlags() : m_virtualFlags | VX_ITEM_FLAG_VIRTUAL | VX_ITEM_FLAG_UNCHANGED;
    return flags | VX_ITEM_FLAG_FOLDER | (m_contents->hasChildFolder() ? VX_ITEM_FLAG_HAS_FOLDERS : 0);
}

VXUINT32 ArchiveFolderItem::getUsageMask() const
{
    return m_realItem ? m_realItem->getUsageMask() : kVirtualUsage;
}

bool ArchiveFolderItem::getFullName(VXString& out, VXArchiveFolder* relativeTo, bool clear) const
{
    // Relative to itself, named by either the node or its contents, the folder has an empty path.
    // Otherwise the path ends in a slash, as in "a/b/".
    if (relativeTo != this && relativeTo != m_contents.get()) {
        // The flags would look at the contents, to which another thread of a writer may be adding.
        const bool fromRoot = vxGetBareItemPath(*this, out, relativeTo, clear);
        out += L'/';
        return fromRoot;
    }
    if (clear)
        out.truncate(0);
    return false;
}

void ArchiveFolderItem::getStat(VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo) const
{
    if (m_realItem) {
        // The full name is held back from the real item, because only getFullName here adds the
        // slash.
        m_realItem->getStat(stat, what & ~VX_ITEM_STAT_FULL_NAME, relativeTo);
        if (what & VX_ITEM_STAT_FULL_NAME)
            getFullName(stat.getName(), relativeTo, true);
    } else if (vxBeginItemStat(*this, stat, what, relativeTo) & VX_STAT_ATTRIBUTES) {
        stat.setAttributes(kVirtualAttributes);
    }
}

VXUINT32 ArchiveFolderItem::getAttributes() const
{
    return m_realItem ? m_realItem->getAttributes() : kVirtualAttributes;
}

VXCSTR ArchiveFolderItem::getCompressMethodName(VXString& out, VXUINT32) const
{
    // Folders report no method, with or without a real item. The result points into `out` and
    // lasts only as long as that string is unchanged.
    out.truncate(0);
    return out.c_str();
}

VX_ENCRYPT_METHOD ArchiveFolderItem::getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const
{
    // Freshly constructed settings give the answer; the real item is not consulted.
    return EncryptSettings().report(keyLength, flags);
}

VXCSTR ArchiveFolderItem::getEncryptMethodName(VXString& out, VXUINT32) const
{
    out.truncate(0);
    return out.c_str();
}

VXUINT64 ArchiveFolderItem::getStreamOffset(VXUINT16 position) const
{
    // A virtual folder has no entry in the archive and so reports 0.
    return m_realItem ? m_realItem->getStreamOffset(position) : 0;
}

VXUINT32 ArchiveFolderItem::getStreamSegment(VXUINT16 position) const
{
    return m_realItem ? m_realItem->getStreamSegment(position) : 0;
}

VXPtr<VXIterator> ArchiveFolderItem::itemIterator(VXUINT32 type, bool recurse, VX_ITEM_SORT sort, VXUINT32 excludeMask)
{
    // The iteration starts at the contents, so the folder itself is not among the results.
    return m_contents->itemIterator(type, recurse, sort, excludeMask);
}
