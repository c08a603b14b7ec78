#pragma once

#include "formats/rar/RarDecoder.h"

/// The data of the entries of one RAR archive. Taken in their order, those of a solid run are expanded only once.
class RarContent {
public:
    RarContent(const RarFormat& format, VXStream* volumes, std::vector<RarEntry> entries)
        : m_format(format), m_volumes(volumes), m_entries(std::move(entries))
    {}

    std::size_t entryCount() const { return m_entries.size(); }

    /// Raises when the entry is encrypted, or `VX_E_RAR_ERROR` when it is stored in a way that cannot be read here.
    void checkReadable(std::size_t index) const;
    /// Writes a readable entry's data to `target`, which may be null. Returns `VX_E_COMPRESS_BAD_DATA` when they are
    /// damaged or not of the size declared, `VX_E_ARCHIVE_CHECKSUM` when they are whole but their checksum is wrong.
    VXUINT32 extract(std::size_t index, VXStream* target);

private:
    bool copyStored(const RarEntry& entry, const PackedData::Sink& sink);
    bool expand(std::size_t index, const PackedData::Sink& sink);
    std::vector<const RarEntry*> runOf(std::size_t index) const;

    const RarFormat& m_format;
    const VXStreamPtr m_volumes;
    const std::vector<RarEntry> m_entries;
    std::unique_ptr<RarDecoder> m_decoder;
};
