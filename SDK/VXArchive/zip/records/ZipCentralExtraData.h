#pragma once

#include <Arcavel/VXPersistMemory.h>
#include <Arcavel/VXZip.h>

#include <optional>

/// The archive extra data record, which opens a compressed or encrypted central directory and holds the certificates
/// of its signers and recipients. Its persistent form is the bare block of records.
class ZipCentralExtraData final : public VXSmartObject<VXZipCentralExtraData, VXPersistentObject> {
public:
    LPCBYTE getExtraData() const override { return m_block.data(); }
    VXUINT32 getExtraSize() const override { return m_block.size(); }
    void addExtraField(VXUINT16 id, VXBytes data) override;
    void appendExtraField(VXUINT16 id, VXBytes data) override;
    void delExtraField(VXUINT16 id) override;
    /// The data of the first record with that id.
    std::optional<VXBytes> findExtraField(VXUINT16 id) const;

    VXUINT32 sizeMax(VXUINT32) const override { return m_block.size(); }
    VXUINT32 load(const void* data, VXUINT32 size, VXUINT32 flags) override;
    /// Copies nothing when there is too little room, and returns the block's size either way.
    VXUINT32 save(void* data, VXUINT32 room, VXUINT32 flags) const override;

    /// Reads a block of `size` bytes, whose head the caller has consumed, and returns how many there were.
    VXUINT32 read(VXStream* stream, VXUINT32 size);
    /// Writes the whole record, or nothing for an empty block, and returns the number of bytes.
    VXUINT32 write(VXStream* stream) const;

private:
    VXBuffer m_block;
};
