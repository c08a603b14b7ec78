#pragma once

#include "model/ArchiveFolder.h"

/// A sub-folder of an item tree: at once an item and a folder.
///
/// A *real* node stands for the archive's own entry for the folder, and answers with that entry's values and
/// interfaces. A *virtual* one exists only because paths lead through it.
class ArchiveFolderItem final
    : public VXInterface<ArchiveFolderItem, VX_IID_ARCHIVE_FOLDER_ITEM_IMPL, VXArchiveFolderItem> {
public:
    /// A virtual node, named by the first `nameLength` characters of `name`, which must not be empty.
    static VXPtr<ArchiveFolderItem> create(VXCSTR name, VXUINT32 nameLength = VX_NPOS);
    /// A real node. `item` is marked as a folder.
    static VXPtr<ArchiveFolderItem> create(VXArchiveItemUpdate* item);

    ArchiveFolderItem();
    ~ArchiveFolderItem() override;

    /// Also answers for its level (`ArchiveFolder`) and for its entry.
    void* getInterface(VXUINT32 id) override;

    ArchiveFolder& contents() const { return *m_contents; }

    /// Null for a virtual node.
    VXArchiveItemUpdate* getRealItem() const { return m_realItem; }
    void setRealItem(VXArchiveItemUpdate* item);
    /// As `setRealItem`, for a virtual node, whose own name is dropped.
    void convertToReal(VXArchiveItemUpdate* item);
    /// Makes the node virtual, under the name of its entry.
    void removeRealItem();

    /// These three reach the entry of a real node.
    void setName(VXCSTR name);
    VXUINT32 setFlags(VXUINT32 set, VXUINT32 clear);
    void setParentFolder(VXArchiveFolder* parent);

    void setArchive(VXArchiveRootFolder* archive) { m_contents->setArchive(archive); }
    void setFolderFlags(VXBYTE flags) { m_contents->setFlags(flags); }
    void removeEmptyFolders() { m_contents->removeEmptyFolders(); }

    VXArchiveRootFolder* getArchive() const override;
    VXArchiveFolder* getParentFolder() const override { return m_parent; }
    VXUINT32 getFlags() const override;
    VXUINT32 getUsageMask() const override;
    VXCSTR getName() const override { return m_realItem ? m_realItem->getName() : m_name.c_str(); }
    bool getFullName(VXString& out, VXArchiveFolder* relativeTo, bool clear) const override;
    void getStat(VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo) const override;
    VXUINT32 getAttributes() const override;
    VXDate getDate(VX_DATE_TYPE type) const override { return m_realItem ? m_realItem->getDate(type) : VXDate(); }
    VXCSTR getComment() const override { return m_realItem ? m_realItem->getComment() : nullptr; }
    VXUINT64 getSize() const override { return m_realItem ? m_realItem->getSize() : 0; }
    VXUINT32 getCheckSum() const override { return m_realItem ? m_realItem->getCheckSum() : 0; }
    VXUINT64 getCompressSize() const override { return m_realItem ? m_realItem->getCompressSize() : 0; }
    float getCompressRatio() const override { return m_realItem ? m_realItem->getCompressRatio() : 0; }
    VX_COMPRESS_METHOD getCompressMethodID() const override { return VX_COMPRESS_METHOD_STORE; }
    VXCSTR getCompressMethodName(VXString& out, VXUINT32 flags) const override;
    VX_ENCRYPT_METHOD getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const override;
    VXCSTR getEncryptMethodName(VXString& out, VXUINT32 flags) const override;
    VXUINT64 getStreamOffset(VXUINT16 position) const override;
    VXUINT32 getStreamSegment(VXUINT16 position) const override;

    VXPtr<VXIterator> itemIterator(VXUINT32 type, bool recurse, VX_ITEM_SORT sort, VXUINT32 excludeMask) override;
    VXUINT32 itemCount(VXUINT32 type, bool recurse) override { return m_contents->itemCount(type, recurse); }
    VXArchiveItem* getItem(VXUINT32 index, VXUINT32 type) override { return m_contents->getItem(index, type); }
    VXArchiveItem* findItem(VXCSTR path, VXUINT32 flags) override { return m_contents->findItem(path, flags); }

private:
    const VXPtr<ArchiveFolder> m_contents = vxMake<ArchiveFolder>();
    VXArchiveFolder* m_parent = nullptr;
    VXPtr<VXArchiveItemUpdate> m_realItem;
    VXString m_name; ///< While the node is virtual.
    VXUINT16 m_virtualFlags = 0;
};
