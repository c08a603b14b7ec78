#pragma once

#include "formats/tar/TarEntry.h"
#include "model/BaseArchiveItem.h"
#include "model/SHLink.h"

/// An entry of a tar archive. Its stream offset is that of its data.
class TarArchiveItem final : public VXInterface<TarArchiveItem, VX_IID_TAR_ARCHIVE_ITEM, BaseArchiveItem, SHLink> {
public:
    TarArchiveItem() = default;
    /// Named by the entry's whole path, until a folder files it.
    explicit TarArchiveItem(const TarEntry& entry);

    /// The entry to write for it, under its path in the tree.
    TarEntry toEntry() const;

    /// False when the data are not the file: the stored runs of a sparse file, or the rest of one begun elsewhere.
    bool hasWholeData() const { return m_wholeData; }
    /// How many bytes follow the header, up to the padding. More than the size for a hard link that carries data.
    VXUINT64 getDataLength() const { return m_dataLength; }
    /// Of a hard link without pax records: the size that its header gives, which is not taken to be followed by data.
    VXUINT64 getUnclaimedLength() const { return m_unclaimedLength; }
    /// Whether the archive ends inside this entry.
    bool isTruncated() const { return m_truncated; }
    void markTruncated() { m_truncated = true; }
    /// An empty target makes it no link.
    void setLinkTarget(VXCSTR target);
    /// Whether the archive gave `other`, whose name has become this one's, the same name: a name that is no valid text
    /// in the locale is made so, and two that differ in the bytes made valid must not take each other's place.
    bool hasStoredNameOf(const TarArchiveItem& other) const { return m_invalidName == other.m_invalidName; }
    /// Binds a hard link, once it is filed, to the entry that its target names now: a later entry of that name
    /// replaces the name, not the data that this link shares.
    void bindLinkedItem();

    void getStat(VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo) const override;
    void setStat(const VXStat& stat, VXUINT16 what) override;
    /// Attributes without a UNIX mode are given one.
    void setAttributes(VXUINT32 attributes) override;
    void setSize(VXUINT64 size) override { m_size = m_compressSize = size; }

    VX_LINK_TYPE isLink() const override;
    VX_LINK_TYPE getLinkInfo(VXString& target) const override;
    VXArchiveItem* getLinkedItem(VXUINT32 flags) override;

private:
    VXUINT32 mode() const { return vxModeOfAttributes(m_attributes); }

    VXString m_linkTarget;
    /// The bytes of a name that are no valid text in the locale, which decoding changed; empty for any other name.
    std::string m_invalidName;
    VXPtr<VXArchiveItem> m_linkedItem; ///< Of a bound hard link.
    std::string m_userName;
    std::string m_groupName;
    VXUINT32 m_userId = 0;
    VXUINT32 m_groupId = 0;
    VXUINT32 m_deviceMajor = 0;
    VXUINT32 m_deviceMinor = 0;
    VXUINT64 m_dataLength = 0;
    VXUINT64 m_unclaimedLength = 0;
    bool m_wholeData = true;
    bool m_truncated = false;
    /// A header always has a time, and 0 is 1970 there, not the empty date.
    bool m_hasStoredDate = false;
};
