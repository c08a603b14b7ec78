#pragma once

#include "zip/write/ZipCreateItemData.h"

/// Writes an entry from the data of another ZIP archive's entry: as they are stored, or, as the item options ask,
/// encrypted anew, compressed anew or signed anew.
class ZipEntryCopier {
public:
    /// The entry of `data` is a copy of its source's record.
    explicit ZipEntryCopier(ZipCreateItemData& data);

    void write();

private:
    bool wants(VXUINT16 option) const { return (m_steps & option) != 0; }
    void chooseSigning();
    void readLocalExtra();
    void dropData();

    void copyStored();
    void recompress();
    void reencrypt();
    void checkPlainData() const;
    bool needsSignatures() const;
    void hashPlainData();
    VXStreamPtr plainData() const;
    VXStreamPtr openSource(VXUINT32 flags) const;
    VXStreamPtr openStoredLinkTarget() const;
    VXStreamPtr openStored(bool storedLink) const;
    /// Whether the source's local header has a ZIP64 record, which makes the sizes of its descriptor 64 bits wide.
    bool hasWideDescriptor() const;
    bool descriptorAgrees(bool wide) const;
    VXStreamPtr sourceArchiveStream() const;
    void clearDescriptorFlag();

    ZipCreateItemData& m_data;
    ZipCreateArchive& m_writer;
    ZipArchiveItem& m_item;
    ZipArchiveItem& m_source;
    VXUINT16 m_steps; ///< The bits of `VX_ITEM_OPTION_COPY_MASK` that apply to this entry.
    VXBuffer m_localExtra;
};
