#pragma once

#include "streams/FilteredStream.h"

#include <optional>

class ZipArchiveItem;
class ZipScanStream;

/// The data of an entry whose size is known only from the data descriptor behind it.
///
/// The data end where a descriptor begins, with or without its signature, that gives the number of bytes so far and is
/// followed by another record or by the end of the input, or where one with its signature begins that gives that number
/// and agrees whole, whatever follows it. The archive stream then stands at that descriptor.
/// Its sizes are as wide as the local header says, or, where only the other width agrees, that width: some writers
/// make them 64 bits wide without a ZIP64 record in the header, and none is there to tell.
/// Input that ends without one raises `VX_E_ZIP_TRUNCATED`. Where the data are their own plain bytes (stored, not
/// encrypted), a descriptor can also be asked to give their CRC, so that one that stands inside them by chance is
/// passed. Where no descriptor within the look-ahead of the archive stream gives it, the first that gives their size
/// ends them after all: its CRC is damaged, and the check of the data will say so. Where none gives their size either,
/// bytes were put in or cut out, and the data end at a descriptor with its signature that a record follows: that ends
/// the entry, as damaged, and lets the entries behind it be read.
/// Whether the entry's stored bytes are its plain data (a file stored, not encrypted), so that the CRC of a descriptor
/// can be checked as they are read; `checksPlainData` of `ZipDataSubStream` is to be given for such an entry.
bool vxZipHoldsPlainData(const ZipArchiveItem& entry);
/// Whether the bytes begin a record that may follow an entry's data and their descriptor, and so place one there.
bool vxZipBeginsRecordBehindData(VXBytes bytes);

class ZipDataSubStream final : public FilteredStream {
public:
    /// `archive` stands at the entry's first byte. `zip64` says that the descriptor's sizes are 64 bits wide.
    static VXStreamPtr create(ZipScanStream* archive, bool zip64, bool checksPlainData = false);
    ZipDataSubStream(ZipScanStream* archive, bool zip64, bool checksPlainData = false);

    VXUINT32 read(void* buffer, VXUINT32 size) override;
    VXUINT32 write(const void*, VXUINT32) override { return 0; }
    /// Only tells the position.
    VXUINT64 seek(VXINT64 offset, VX_SEEK_DIR origin, VXUINT32 segment = VX_SEEK_SEGMENT_CURRENT) override;
    VXUINT32 getStat(VXStat* stat = nullptr) override;

    /// Once the data have been read to their end, reads the descriptor behind them and gives `entry` its CRC and sizes.
    /// False, and `entry` unchanged, where its size is not that of the data, which were found by its low 32 bits alone,
    /// or where the data end at a descriptor that gives another size; the archive stream then stands behind it.
    bool takeDescriptor(ZipArchiveItem& entry);
    /// Once the end is found: whether the data were checked and have another CRC than the descriptor says.
    bool contradictsCrc() const { return m_crcContradicted; }
    /// Once the end is found: whether the descriptor there gives another size than the data have.
    bool contradictsSize() const { return m_sizeContradicted; }

private:
    /// How far a descriptor agrees with the data that it would end.
    enum class Fit {
        none,
        placed, ///< Neither, but it has its signature and a record follows it.
        size,   ///< Its size, but not the CRC of the plain data.
        whole,
    };
    struct End {
        VXUINT32 dataSize;
        bool wide;
        Fit fit;
    };

    void scanAhead();
    std::optional<End> findEnd(VXBytes ahead, bool endOfInput) const;
    std::optional<End> descriptorAtEndOf(VXBytes ahead) const;
    std::optional<End> signedDescriptorAt(VXBytes ahead, std::size_t at) const;
    Fit fitOf(VXBytes data, VXBytes fields, bool wide, bool hasSignature) const;
    void takeEnd(const End& end);

    ZipScanStream& m_archive;
    const bool m_zip64;
    bool m_wide; ///< The width of the descriptor found, or else the one that the header says.
    bool m_crcContradicted = false;
    bool m_sizeContradicted = false;
    VXUINT64 m_delivered = 0;
    std::optional<VXUINT32> m_crc; ///< The CRC register over what was delivered, where descriptors must give it.
    VXUINT32 m_cleared = 0;        ///< How many of the next bytes are known to be data.
    bool m_endFound = false;
};
