/*
 * Converts between the fields of a tar header and an item in the archive tree. Reading builds the
 * item from an entry; toEntry goes the other way and works from the item's present state, so what
 * setStat changed reaches the new header. No link type is stored: it follows from the link target
 * and the mode together, so a change to either can change it.
 */
#include "formats/tar/TarArchiveItem.h"

#include <sys/stat.h>

namespace {

// A writable file becomes 0644, a read-only one 0444 and a writable folder 0755, with the type
// bits added.
VXUINT32 modeOfDosAttributes(VXUINT32 attributes)
{
    constexpr VXUINT32 kReadable = S_IRUSR | S_IRGRP | S_IROTH;
    constexpr VXUINT32 kSearchable = S_IXUSR | S_IXGRP | S_IXOTH;
    const VXUINT32 mode = attributes & VX_ATTR_DIRECTORY ? S_IFDIR | kReadable | kSearchable : S_IFREG | kReadable;
    return attributes & VX_ATTR_READ_ONLY ? mode : mode | S_IWUSR;
}

} // namespace

TarArchiveItem::TarArchiveItem(const TarEntry& entry)
    : m_userName(entry.userName), m_groupName(entry.groupName), m_userId(entry.userId), m_groupId(entry.groupId),
      m_deviceMajor(entry.deviceMajor), m_deviceMinor(entry.deviceMinor), m_dataLength(entry.dataLength),
      m_unclaimedLength(entry.unclaimedLength), m_wholeData(!entry.isSparse && !entry.isContinued),
      m_hasStoredDate(true)
{
    m_name = VXString(entry.name);
    // Encoding the decoded name again shows whether decoding changed it; only then are the
    // original bytes kept.
    if (vxNarrow(m_name) != entry.name)
        m_invalidName = entry.name;
    m_date = static_cast<VXUINT64>(entry.time);
    setSize(entry.size);
    setAttributes(entry.isVolumeLabel ? VX_ATTR_VOLUME_LABEL : vxAttributesOfMode(entry.mode));
    setLinkTarget(VXString(entry.linkTarget));
}

// The sparse and continued marks and the data lengths keep their defaults, so the result describes
// a plain entry whatever was read.
TarEntry TarArchiveItem::toEntry() const
{
    return {.name = vxNarrow(getPath()),
            .linkTarget = vxNarrow(m_linkTarget),
            .userName = m_userName,
            .groupName = m_groupName,
            .mode = mode(),
            .userId = m_userId,
            .groupId = m_groupId,
            .deviceMajor = m_deviceMajor,
            .deviceMinor = m_deviceMinor,
            .size = m_size,
            .time = m_date.getStdTime64(),
            .isVolumeLabel = m_attributes == VX_ATTR_VOLUME_LABEL};
}

void TarArchiveItem::setLinkTarget(VXCSTR target)
{
    m_linkTarget = target;
    // An item bound for the old target must not answer for the new one.
    m_linkedItem.release();
    setFlags(m_linkTarget.isEmpty() ? 0 : VX_ITEM_FLAG_LINK, VX_ITEM_FLAG_LINK);
}

void TarArchiveItem::bindLinkedItem()
{
    if (isLink() != VX_LINK_HARD)
        return;
    VXArchiveItem* target = findLinkedItem(this);
    auto* entry = vx_qi<VXArchiveItemUpdate>(target);
    // Without a binding, getLinkedItem falls back to the lookup by name.
    if (!entry || target->hasFlag(VX_ITEM_FLAG_FOLDER))
        return;
    entry->setFlags(VX_ITEM_FLAG_LINK_TARGET, 0);
    m_linkedItem = target;
}

VXArchiveItem* TarArchiveItem::getLinkedItem(VXUINT32 flags)
{
    return m_linkedItem && isLink() == VX_LINK_HARD ? m_linkedItem.get() : SHLink::getLinkedItem(flags);
}

void TarArchiveItem::getStat(VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo) const
{
    // Taken first, so that the tests below go by what the caller asked for, not by what the base
    // class leaves in the mask.
    const VXUINT16 wanted = stat.getUsageMask();
    BaseArchiveItem::getStat(stat, what, relativeTo);
    if ((wanted & VX_STAT_MODIFY_DATE) && m_hasStoredDate && m_date.isEmpty())
        stat.setModifyDate(m_date);
    if (wanted & VX_STAT_USER_ID)
        stat.setUserID(m_userId);
    if (wanted & VX_STAT_GROUP_ID)
        stat.setGroupID(m_groupId);
    if ((wanted & VX_STAT_DEVICE) && (S_ISCHR(mode()) || S_ISBLK(mode())))
        stat.setDevice(m_deviceMajor, m_deviceMinor);
    if (wanted & VX_STAT_LINK_NAME)
        stat.setLinkName(m_linkTarget);
    // The 2 is nominal, for the link and its target; other links to the same data are not counted.
    if (wanted & VX_STAT_LINK_COUNT)
        stat.setLinkCount(isLink() == VX_LINK_HARD ? 2 : isLink() == VX_LINK_SYMBOLIC ? 1 : 0);
}

void TarArchiveItem::setStat(const VXStat& stat, VXUINT16 what)
{
    BaseArchiveItem::setStat(stat, what);
    m_compressSize = m_size;
    // A name would win over the new number when the archive is extracted.
    if (stat.has(VX_STAT_USER_ID) && std::exchange(m_userId, stat.getUserID()) != stat.getUserID())
        m_userName.clear();
    // The exchange stores the new number and compares the old one: going from 100 to 200 drops the
    // name, while 100 given again keeps it.
    if (stat.has(VX_STAT_GROUP_ID) && std::exchange(m_groupId, stat.getGroupID()) != stat.getGroupID())
        m_groupName.clear();
    if (stat.has(VX_STAT_DEVICE)) {
        m_deviceMajor = stat.getMajorDevice();
        m_deviceMinor = stat.getMinorDevice();
    }
    if (stat.has(VX_STAT_LINK_NAME))
        setLinkTarget(stat.getLinkName());
}

void TarArchiveItem::setAttributes(VXUINT32 attributes)
{
    // A label must keep exactly this value, because toEntry recognizes it by equality; an added
    // mode would turn it into a file.
    if (attributes == VX_ATTR_VOLUME_LABEL)
        return BaseArchiveItem::setAttributes(attributes);
    const VXUINT32 given = vxModeOfAttributes(attributes);
    const VXUINT32 mode = given != 0 ? given : modeOfDosAttributes(attributes);
    BaseArchiveItem::setAttributes(vxAttributesOfMode(mode) | (S_ISDIR(mode) ? VX_ATTR_DIRECTORY : 0));
}

VX_LINK_TYPE TarArchiveItem::isLink() const
{
    if (m_linkTarget.isEmpty())
        return VX_LINK_NONE;
    // Whatever has a target but no symbolic link mode counts as a hard link.
    return S_ISLNK(mode()) ? VX_LINK_SYMBOLIC : VX_LINK_HARD;
}

VX_LINK_TYPE TarArchiveItem::getLinkInfo(VXString& target) const
{
    target = m_linkTarget;
    return isLink();
}
