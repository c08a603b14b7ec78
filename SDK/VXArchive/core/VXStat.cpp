#include <Arcavel/VXStat.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <utility>

namespace {

constexpr VXUINT32 kDefaultFolderPermissions = 0755;

} // namespace

VXStat::VXStat(VXCSTR name, VXUINT16 mask) : m_mask(mask)
{
    if (name) {
        m_name = name;
        m_mask |= VX_STAT_NAME;
    }
    if (mask & VX_STAT_DATES) {
        const VXDate now = VXDate::currentTime();
        m_accessDate = has(VX_STAT_ACCESS_DATE) ? now : VXDate();
        m_modifyDate = has(VX_STAT_MODIFY_DATE) ? now : VXDate();
        m_createDate = has(VX_STAT_CREATE_DATE) ? now : VXDate();
    }
}

VXStat::VXStat(const struct stat& status) : m_mask(VX_STAT_NONE)
{
    *this = status;
}

VXStat& VXStat::operator=(const struct stat& status)
{
    const mode_t mode = status.st_mode;
    setAttributes(vxAttributesOfMode(mode) | (S_ISDIR(mode) ? VX_ATTR_DIRECTORY : 0));
    setSize(S_ISDIR(mode) || S_ISLNK(mode) ? 0 : static_cast<VXUINT64>(status.st_size));
    setAccessDate(VXDate(static_cast<VXUINT64>(status.st_atime)));
    setModifyDate(VXDate(static_cast<VXUINT64>(status.st_mtime)));
    setGroupID(status.st_gid);
    setUserID(status.st_uid);
    setLinkCount(static_cast<VXUINT16>(status.st_nlink));
    m_linkName.empty();

    if (S_ISBLK(mode) || S_ISCHR(mode)) {
        setDevice(major(status.st_rdev), minor(status.st_rdev));
    } else {
        m_majorDevice = m_minorDevice = 0;
        setUsageMask(VX_STAT_NONE, VX_STAT_DEVICE);
    }
    return *this;
}

void VXStat::copy(const VXStat& other)
{
    const auto merge = [&](auto field, VXUINT16 bit) {
        if (other.has(bit))
            this->*field = other.*field;
    };
    merge(&VXStat::m_name, VX_STAT_NAME);
    merge(&VXStat::m_attributes, VX_STAT_ATTRIBUTES);
    merge(&VXStat::m_size, VX_STAT_SIZE);
    merge(&VXStat::m_comment, VX_STAT_COMMENT);
    merge(&VXStat::m_accessDate, VX_STAT_ACCESS_DATE);
    merge(&VXStat::m_modifyDate, VX_STAT_MODIFY_DATE);
    merge(&VXStat::m_createDate, VX_STAT_CREATE_DATE);
    merge(&VXStat::m_groupId, VX_STAT_GROUP_ID);
    merge(&VXStat::m_userId, VX_STAT_USER_ID);
    merge(&VXStat::m_linkCount, VX_STAT_LINK_COUNT);
    merge(&VXStat::m_linkName, VX_STAT_LINK_NAME);
    if (other.has(VX_STAT_DEVICE))
        setDevice(other.m_majorDevice, other.m_minorDevice);
    m_mask |= other.m_mask;
}

void VXStat::storeText(VXString& field, VXCSTR text, VXUINT32 length, VXUINT16 bit)
{
    // Built aside, because `text` may point into the field itself.
    VXString value;
    value.append(text, length);
    field = std::move(value);
    setUsageMask(text && length != 0 ? bit : VX_STAT_NONE, bit);
}

void VXStat::setName(VXCSTR text, VXUINT32 length)
{
    storeText(m_name, text, length, VX_STAT_NAME);
}

void VXStat::setLinkName(VXCSTR text, VXUINT32 length)
{
    storeText(m_linkName, text, length, VX_STAT_LINK_NAME);
}

void VXStat::setComment(VXCSTR text, VXUINT32 length)
{
    storeText(m_comment, text, length, VX_STAT_COMMENT);
    m_mask |= VX_STAT_COMMENT;
}

bool VXStat::isFolder() const
{
    return (getAttributes() & VX_ATTR_DIRECTORY) || S_ISDIR(getMode());
}

void VXStat::setFolder(bool folder)
{
    VXUINT32 mode = vxModeOfAttributes(m_attributes);
    const VXUINT32 permissions = mode & ALLPERMS;
    if (folder)
        mode = S_IFDIR | (permissions ? permissions : kDefaultFolderPermissions);
    else if (S_ISDIR(mode))
        mode = permissions;

    const VXUINT32 others = m_attributes & VX_ATTR_WINDOWS_MASK & ~VX_ATTR_DIRECTORY;
    setAttributes(vxAttributesOfMode(mode) | others | (folder ? VX_ATTR_DIRECTORY : 0));
}

void VXStat::getDate(VXDate& date, VX_DATE_TYPE type) const
{
    if (type == VX_DATE_ACCESS && has(VX_STAT_ACCESS_DATE))
        date = m_accessDate;
    else if (type == VX_DATE_MODIFY && has(VX_STAT_MODIFY_DATE))
        date = m_modifyDate;
    else if (type == VX_DATE_CREATE && has(VX_STAT_CREATE_DATE))
        date = m_createDate;
}

void VXStat::setDate(const VXDate& date, VX_DATE_TYPE type)
{
    if (type == VX_DATE_ACCESS)
        setAccessDate(date);
    else if (type == VX_DATE_MODIFY)
        setModifyDate(date);
    else if (type == VX_DATE_CREATE)
        setCreateDate(date);
}

void VXStat::setDevice(VXUINT32 majorNumber, VXUINT32 minorNumber)
{
    m_majorDevice = majorNumber;
    m_minorDevice = minorNumber;
    m_size = 0;
    m_mask |= VX_STAT_DEVICE;
}
