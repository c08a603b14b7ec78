#pragma once

#include <Arcavel/VXArchiveFolder.h>

/// The record behind the items of every format: name, attributes, one date, sizes and position, with neutral
/// answers for the rest (stored, not encrypted, no checksum, no comment). A format overrides what it adds.
class BaseArchiveItem : public VXInterface<BaseArchiveItem, VX_IID_BASE_ARCHIVE_ITEM, VXArchiveItemUpdate> {
public:
    /// Takes over every field, the parent included.
    void copy(const BaseArchiveItem& other);

    VXArchiveRootFolder* getArchive() const override;
    VXArchiveFolder* getParentFolder() const override { return m_parent; }
    VXUINT32 getFlags() const override { return m_flags; }
    VXUINT32 getUsageMask() const override;
    VXCSTR getName() const override { return m_name.c_str(); }
    bool getFullName(VXString& out, VXArchiveFolder* relativeTo, bool clear) const override;
    void getStat(VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo) const override;
    VXUINT32 getAttributes() const override { return m_attributes; }
    /// The modification date, whichever is asked for.
    VXDate getDate(VX_DATE_TYPE) const override { return m_date; }
    VXCSTR getComment() const override { return nullptr; }
    VXUINT64 getSize() const override { return m_size; }
    VXUINT32 getCheckSum() const override { return 0; }
    VXUINT64 getCompressSize() const override { return m_compressSize; }
    float getCompressRatio() const override;
    VX_COMPRESS_METHOD getCompressMethodID() const override { return VX_COMPRESS_METHOD_STORE; }
    /// The name of the method that `getCompressMethodID` answers.
    VXCSTR getCompressMethodName(VXString& out, VXUINT32 flags) const override;
    VX_ENCRYPT_METHOD getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const override;
    VXCSTR getEncryptMethodName(VXString& out, VXUINT32 flags) const override;
    VXUINT64 getStreamOffset(VXUINT16) const override { return m_streamOffset; }
    VXUINT32 getStreamSegment(VXUINT16) const override { return m_streamSegment; }

    VXUINT32 setFlags(VXUINT32 set, VXUINT32 clear) override { return m_flags = (m_flags & ~clear) | set; }
    void setName(VXCSTR name) override { m_name = VXString(name); }
    void setParentFolder(VXArchiveFolder* parent) override { m_parent = parent; }
    void setStat(const VXStat& stat, VXUINT16 what) override;
    void setAttributes(VXUINT32 attributes) override;
    void setDate(const VXDate& date, VX_DATE_TYPE type) override;
    void setComment(VXCSTR) override {}
    void setSize(VXUINT64 size) override { m_size = size; }
    void setOptions(VXItemOptions*) override {}
    void setCompressSize(VXUINT64 size) override { m_compressSize = size; }
    void setCompressMethodID(VX_COMPRESS_METHOD) override {}
    void setEncryptMethod(VX_ENCRYPT_METHOD, VXUINT32, VXUINT32) override {}
    void setStreamPosition(VXUINT64 offset, VXUINT32 segment, VXUINT16 position) override;

protected:
    VXArchiveFolder* m_parent = nullptr;
    VXString m_name;
    VXDate m_date;
    VXUINT64 m_size = 0;
    VXUINT64 m_compressSize = 0;
    VXUINT64 m_streamOffset = 0;
    VXUINT32 m_streamSegment = 0;
    VXUINT32 m_attributes = 0;
    VXUINT32 m_flags = VX_ITEM_FLAG_NON_FOLDER | VX_ITEM_FLAG_UNCHANGED;
};
