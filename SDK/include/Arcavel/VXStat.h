#pragma once

#include <Arcavel/VXDate.h>
#include <Arcavel/VXString.h>

struct stat;

/// The usage mask of a status record: which fields hold a value.
inline constexpr VXUINT16 VX_STAT_NAME = 0x0001;
inline constexpr VXUINT16 VX_STAT_ATTRIBUTES = 0x0002;
inline constexpr VXUINT16 VX_STAT_ACCESS_DATE = 0x0004;
inline constexpr VXUINT16 VX_STAT_MODIFY_DATE = 0x0008;
inline constexpr VXUINT16 VX_STAT_CREATE_DATE = 0x0010;
inline constexpr VXUINT16 VX_STAT_SIZE = 0x0020;
inline constexpr VXUINT16 VX_STAT_COMMENT = 0x0040;
inline constexpr VXUINT16 VX_STAT_GROUP_ID = 0x0080;
inline constexpr VXUINT16 VX_STAT_USER_ID = 0x0100;
inline constexpr VXUINT16 VX_STAT_DEVICE = 0x0200;
inline constexpr VXUINT16 VX_STAT_LINK_COUNT = 0x0400;
inline constexpr VXUINT16 VX_STAT_LINK_NAME = 0x0800;
inline constexpr VXUINT16 VX_STAT_DATES = VX_STAT_ACCESS_DATE | VX_STAT_MODIFY_DATE | VX_STAT_CREATE_DATE;
inline constexpr VXUINT16 VX_STAT_NONE = 0;
inline constexpr VXUINT16 VX_STAT_ALL = 0xFFFF;

/// The low half of an attribute word holds the MS-DOS and Windows attributes; the high half is the Unix mode.
inline constexpr VXUINT32 VX_ATTR_READ_ONLY = 0x0001;
inline constexpr VXUINT32 VX_ATTR_HIDDEN = 0x0002;
inline constexpr VXUINT32 VX_ATTR_SYSTEM = 0x0004;
inline constexpr VXUINT32 VX_ATTR_VOLUME_LABEL = 0x0008;
inline constexpr VXUINT32 VX_ATTR_DIRECTORY = 0x0010;
inline constexpr VXUINT32 VX_ATTR_ARCHIVE = 0x0020;
inline constexpr VXUINT32 VX_ATTR_NORMAL = 0x0080;
inline constexpr VXUINT32 VX_ATTR_TEMPORARY = 0x0100;
inline constexpr VXUINT32 VX_ATTR_SPARSE = 0x0200;
inline constexpr VXUINT32 VX_ATTR_REPARSE_POINT = 0x0400;
inline constexpr VXUINT32 VX_ATTR_COMPRESSED = 0x0800;
inline constexpr VXUINT32 VX_ATTR_OFFLINE = 0x1000;
inline constexpr VXUINT32 VX_ATTR_NOT_INDEXED = 0x2000;
inline constexpr VXUINT32 VX_ATTR_ENCRYPTED = 0x4000;
/// Beside a Unix mode, the bit that Windows uses for "compressed" marks a hard link.
inline constexpr VXUINT32 VX_ATTR_HARD_LINK = 0x0800;
/// The six attributes that MS-DOS itself knows.
inline constexpr VXUINT32 VX_ATTR_DOS_MASK = 0x003F;
inline constexpr VXUINT32 VX_ATTR_WINDOWS_MASK = 0xFFFF;

/// The Unix mode (`st_mode`) inside an attribute word.
constexpr VXUINT32 vxModeOfAttributes(VXUINT32 attributes)
{
    return attributes >> 16;
}

/// The attribute word that holds just this Unix mode.
constexpr VXUINT32 vxAttributesOfMode(VXUINT32 mode)
{
    return mode << 16;
}

/// The mode of a program made of a file of `mode`: whoever may read it may run it.
constexpr VXUINT32 vxModeOfProgram(VXUINT32 mode)
{
    constexpr VXUINT32 kReadBits = 0444;
    constexpr VXUINT32 kReadToExecute = 2;
    return mode | ((mode & kReadBits) >> kReadToExecute);
}

enum VX_DATE_TYPE : VXUINT32 {
    VX_DATE_ACCESS = 1,
    VX_DATE_MODIFY = 2,
    VX_DATE_CREATE = 4,
};

/// The portable status record of a file, folder, link or device, on disk or in an archive.
///
/// Each setter marks its field in the usage mask. The numeric getters answer 0 for a field that is not marked; texts
/// and dates are handed out whatever the mask says.
class VXStat {
public:
    /// Zero and empty fields, all of them marked.
    VXStat() = default;
    /// Starts from `mask`, with the current time in each date that it marks. `name` may be null.
    VXStat(VXCSTR name, VXUINT16 mask);
    explicit VXStat(const struct stat& status);

    /// Takes over what the system knows. Name, comment and create date stay; the link name is emptied.
    VXStat& operator=(const struct stat& status);

    /// Merges in the fields that `other` marks and keeps the rest.
    void copy(const VXStat& other);

    VXUINT16 getUsageMask() const { return m_mask; }
    /// Whether every one of the `VX_STAT_` fields is marked.
    bool has(VXUINT16 fields) const { return (m_mask & fields) == fields; }
    /// Both forms return the new mask; `set` wins over `clear`.
    VXUINT16 setUsageMask(VXUINT16 mask) { return m_mask = mask; }
    VXUINT16 setUsageMask(VXUINT16 set, VXUINT16 clear) { return m_mask = (m_mask & ~clear) | set; }

    const VXString& getName() const { return m_name; }
    VXString& getName() { return m_name; }
    /// A null text or a length of 0 empties the name and unmarks it.
    void setName(VXCSTR text, VXUINT32 length = VX_NPOS);

    const VXString& getComment() const { return m_comment; }
    VXString& getComment() { return m_comment; }
    /// Marks the comment even when it is empty.
    void setComment(VXCSTR text, VXUINT32 length = VX_NPOS);

    const VXString& getLinkName() const { return m_linkName; }
    VXString& getLinkName() { return m_linkName; }
    /// A null text or a length of 0 empties the link name and unmarks it.
    void setLinkName(VXCSTR text, VXUINT32 length = VX_NPOS);

    VXUINT32 getAttributes() const { return has(VX_STAT_ATTRIBUTES) ? m_attributes : 0; }
    void setAttributes(VXUINT32 attributes) { store(m_attributes, attributes, VX_STAT_ATTRIBUTES); }
    /// The Unix half of the attributes.
    VXUINT32 getMode() const { return vxModeOfAttributes(getAttributes()); }

    /// Whether either half of the attributes says "directory".
    bool isFolder() const;
    /// Changes both halves. Permissions are kept; a folder that has none gets 0755.
    void setFolder(bool folder);

    const VXDate& getAccessDate() const { return m_accessDate; }
    const VXDate& getModifyDate() const { return m_modifyDate; }
    const VXDate& getCreateDate() const { return m_createDate; }
    void setAccessDate(const VXDate& date) { store(m_accessDate, date, VX_STAT_ACCESS_DATE); }
    void setModifyDate(const VXDate& date) { store(m_modifyDate, date, VX_STAT_MODIFY_DATE); }
    void setCreateDate(const VXDate& date) { store(m_createDate, date, VX_STAT_CREATE_DATE); }
    /// Leaves `date` alone unless the selected date is marked.
    void getDate(VXDate& date, VX_DATE_TYPE type) const;
    void setDate(const VXDate& date, VX_DATE_TYPE type);

    VXUINT64 getSize() const { return has(VX_STAT_SIZE) ? m_size : 0; }
    void setSize(VXUINT64 size) { store(m_size, size, VX_STAT_SIZE); }

    VXUINT32 getGroupID() const { return has(VX_STAT_GROUP_ID) ? m_groupId : 0; }
    VXUINT32 getUserID() const { return has(VX_STAT_USER_ID) ? m_userId : 0; }
    void setGroupID(VXUINT32 id) { store(m_groupId, id, VX_STAT_GROUP_ID); }
    void setUserID(VXUINT32 id) { store(m_userId, id, VX_STAT_USER_ID); }

    VXUINT32 getMajorDevice() const { return has(VX_STAT_DEVICE) ? m_majorDevice : 0; }
    VXUINT32 getMinorDevice() const { return has(VX_STAT_DEVICE) ? m_minorDevice : 0; }
    /// Also sets the size to 0.
    void setDevice(VXUINT32 majorNumber, VXUINT32 minorNumber);

    VXUINT16 getLinkCount() const { return has(VX_STAT_LINK_COUNT) ? m_linkCount : 0; }
    void setLinkCount(VXUINT16 count) { store(m_linkCount, count, VX_STAT_LINK_COUNT); }

private:
    template <class T>
    void store(T& field, const T& value, VXUINT16 bit)
    {
        field = value;
        m_mask |= bit;
    }
    void storeText(VXString& field, VXCSTR text, VXUINT32 length, VXUINT16 bit);

    VXString m_name;
    VXString m_comment;
    VXString m_linkName;
    VXDate m_accessDate;
    VXDate m_modifyDate;
    VXDate m_createDate;
    VXUINT64 m_size = 0;
    VXUINT32 m_attributes = 0;
    VXUINT32 m_groupId = 0;
    VXUINT32 m_userId = 0;
    VXUINT32 m_majorDevice = 0;
    VXUINT32 m_minorDevice = 0;
    VXUINT16 m_linkCount = 0;
    VXUINT16 m_mask = VX_STAT_ALL;
};
