#pragma once

#include "engine/edit/DelayItemOptions.h"

#include <Arcavel/VXArchiveItem.h>
#include <Arcavel/VXDataLink.h>

class DataLinkArchive;

/// An item of the editable archive that the next save has to write: a new one, or a changed one of the source archive.
/// It answers from its own status and options, and also for the interfaces of those options and of its data link.
///
/// Its signatures are those of the source item, when the options keep them, followed by the ones still to be made.
class DelayArchiveItem final
    : public VXInterface<DelayArchiveItem, VX_IID_DELAY_ARCHIVE_ITEM, VXArchiveItemUpdate, VXSignatureList> {
public:
    explicit DelayArchiveItem(const VXStat& stat);
    ~DelayArchiveItem() override;

    /// Where the data come from; null for an item without any.
    VXDataLink* getDataLink() const { return m_link; }
    void setDataLink(VXDataLink* link) { m_link = link; }
    /// The item of the source archive that this one replaces; null for a new item.
    DataLinkArchive* getOriginalDataLink() const { return m_originalLink; }
    /// Also makes it the data link.
    void setOriginalDataLink(DataLinkArchive* link);

    /// To read, and to hand to a writer that reads them: other items may share them (see `shareOptions`).
    DelayItemOptions& options() const { return *m_options; }
    /// Follows `setOptions` for a file of the file system: picks its method, and marks it if it is being moved.
    void setFileOptions(const VXItemOptions& options, const VXStat& file);
    /// Takes `last` in place of its own options when they are the same, or else makes its own the next `last`. An
    /// archive may take many thousands of files with the same options; an item that is changed later copies them
    /// first. Options handed out as an interface become the item's own, and are shared again only once nobody else
    /// holds them.
    void shareOptions(VXPtr<DelayItemOptions>& last);
    /// Lets go of its own copy of the name when `written`, an entry of the archive being written, has the same one,
    /// and answers with that entry's name from then on, until it is given a name again. Such entries keep their names
    /// and live at least as long as the items that were written to them.
    void shareName(VXArchiveItem* written);

    void* getInterface(VXUINT32 id) override;

    VXArchiveRootFolder* getArchive() const override;
    VXArchiveFolder* getParentFolder() const override { return m_parent; }
    VXUINT32 getFlags() const override;
    VXUINT32 getUsageMask() const override;
    VXCSTR getName() const override { return m_nameOwner ? m_nameOwner->getName() : m_stat.getName().c_str(); }
    bool getFullName(VXString& out, VXArchiveFolder* relativeTo, bool clear) const override;
    /// Delivers every field that the item has.
    void getStat(VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo) const override;
    VXUINT32 getAttributes() const override { return m_stat.getAttributes(); }
    VXDate getDate(VX_DATE_TYPE type) const override;
    VXCSTR getComment() const override { return m_stat.getComment(); }
    VXUINT64 getSize() const override { return m_stat.getSize(); }
    VXUINT32 getCheckSum() const override { return 0; }
    VXUINT64 getCompressSize() const override { return getSize(); }
    float getCompressRatio() const override { return 0; }
    VX_COMPRESS_METHOD getCompressMethodID() const override { return m_options->getCompressMethod().getMethodID(); }
    VXCSTR getCompressMethodName(VXString& out, VXUINT32 flags) const override;
    VX_ENCRYPT_METHOD getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const override;
    VXCSTR getEncryptMethodName(VXString& out, VXUINT32 flags) const override;
    /// It has no place in an archive yet.
    VXUINT64 getStreamOffset(VXUINT16) const override { return VXUINT64_MAX; }
    VXUINT32 getStreamSegment(VXUINT16) const override { return VXUINT32_MAX; }

    VXUINT32 setFlags(VXUINT32 set, VXUINT32 clear) override { return m_flags = (m_flags & ~clear) | set; }
    void setName(VXCSTR name) override;
    void setParentFolder(VXArchiveFolder* parent) override { m_parent = parent; }
    void setStat(const VXStat& stat, VXUINT16 what) override;
    void setAttributes(VXUINT32 attributes) override { m_stat.setAttributes(attributes); }
    void setDate(const VXDate& date, VX_DATE_TYPE type) override { m_stat.setDate(date, type); }
    void setComment(VXCSTR comment) override { m_stat.setComment(comment); }
    void setSize(VXUINT64 size) override { m_stat.setSize(size); }
    /// Data that come from an archive keep their compression and encryption unless the option flags ask for new ones.
    void setOptions(VXItemOptions* options) override;
    void setCompressSize(VXUINT64) override {}
    void setCompressMethodID(VX_COMPRESS_METHOD method) override { ownOptions().setCompressMethod(method, 0, 0); }
    void setEncryptMethod(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags) override;
    void setStreamPosition(VXUINT64, VXUINT32, VXUINT16) override {}

    VXUINT32 addSignature(VXCertificate* certificate, VXUINT16 hashAlg, const VXBYTE* hash, VXUINT32 hashSize) override;
    VXUINT32 getSignatureCount() const override;
    VXPtr<VXCertificate> getSignature(VXUINT32 index, VXUINT16* hashAlg, VXUINT16* status) const override;
    void removeSignature(VXUINT32 index) override;
    void clearSignatureList() override;

private:
    /// The options to change: a copy of its own first if other items share them.
    DelayItemOptions& ownOptions();
    VXArchiveItem* sourceItem() const;
    VXSignatureList* keptSignatures() const;
    VXUINT32 keptSignatureCount() const;
    void takeMethods(const VXItemOptions& options);
    void dropSignersOfSource();

    VXArchiveFolder* m_parent = nullptr;
    VXDataLinkPtr m_link;
    VXPtr<DataLinkArchive> m_originalLink;
    VXPtr<DelayItemOptions> m_options = vxMake<DelayItemOptions>();
    /// Holds the name while the item's own is unset (see `shareName`).
    VXPtr<VXArchiveItem> m_nameOwner;
    VXStat m_stat;
    VXUINT32 m_flags = VX_ITEM_FLAG_NEW;
};
