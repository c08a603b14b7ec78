#pragma once

#include "zip/records/ZipEntryWalk.h"

#include <Arcavel/VXHash.h>
#include <Arcavel/VXZip.h>

#include <optional>
#include <utility>
#include <vector>

class ByteReader;
class ByteWriter;

/// What a ZIP archive says about itself at its end: the classic end record with the comment and, where needed, the
/// ZIP64 record and its locator. It may be copied, and kept by value as long as no VXPtr gets hold of it.
/// Records that are cut short raise `VX_E_ZIP_CENTRAL_END`.
class ZipCentralDirEnd final : public VXZipCentralEndCompress {
public:
    /// `codePage` is that of the comment.
    explicit ZipCentralDirEnd(VXUINT32 codePage = VX_CP_OEM) : m_commentCodePage(codePage) {}

    VXUINT16 getVersionCreatedBy() const override { return m_versionCreatedBy; }
    VXUINT16 getVersionToExtract() const override { return m_versionToExtract; }
    VXUINT32 getSegment() const override { return m_segment; }
    VXUINT64 getSegmentItemCount() const override { return m_segmentItemCount; }
    VXUINT64 getItemCount() const override { return m_totalItemCount; }
    VXUINT64 getDirectorySize() const override { return m_directorySize; }
    VXUINT64 getDirectoryOffset() const override { return m_directoryOffset; }
    VXUINT32 getDirectorySegment() const override { return m_directorySegment; }
    VXCSTR getComment() const override { return m_commentText; }
    VXUINT64 getCompressSize() const override { return m_compressSize; }
    VXUINT64 getNormalSize() const override { return m_normalSize; }
    VX_COMPRESS_METHOD getCompressMethodID() const override { return VX_COMPRESS_METHOD{m_compressMethod}; }
    VX_ENCRYPT_METHOD getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const override;
    VXUINT16 getHashAlgID() const override { return m_hashAlgID; }
    /// The hash of a coded directory's plain bytes, in the form that `VXHash::getHashValue` gives; may be empty.
    VXBytes getHash() const { return m_hashData; }
    bool isDirectoryEncrypted() const { return m_encryptAlgID != 0; }
    /// Whether the directory is compressed or encrypted.
    bool isDirectoryCoded() const { return m_compressMethod != 0 || isDirectoryEncrypted(); }
    /// Where the first of the records was found or written.
    VXUINT64 getRecordOffset() const { return m_recordOffset; }
    VXUINT32 getRecordSegment() const { return m_recordSegment; }

    void setSegmentItemCount(VXUINT64 count) { m_segmentItemCount = count; }
    void setItemCount(VXUINT64 count) { m_totalItemCount = count; }
    void setDirectorySize(VXUINT64 size) { m_directorySize = size; }
    void setDirectoryOffset(VXUINT64 offset) { m_directoryOffset = offset; }
    void setDirectorySegment(VXUINT32 segment) { m_directorySegment = segment; }
    /// A comment that is too long is cut.
    void setComment(VXCSTR text);
    /// The comment as stored, which may hold bytes that its text cannot give back.
    VXBytes getCommentBytes() const { return m_commentBytes; }
    /// Writes `stored` for the comment while its text is what they were read as.
    void keepCommentBytes(const VXString& text, VXBytes stored);
    /// Only raises the version, unless forced.
    void setVersionToExtract(VXUINT16 version, bool force);
    void setCompressSize(VXUINT64 size) { m_compressSize = size; }
    void setNormalSize(VXUINT64 size) { m_normalSize = size; }
    void setCompressMethod(VX_COMPRESS_METHOD method) { m_compressMethod = static_cast<VXUINT16>(method); }
    void setEncryptMethod(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags);
    void setHash(VXUINT16 algorithm, VXBytes value);

    /// Looks for the last end signature near the end of the last segment. `offset` gets its position and `remaining`
    /// the number of bytes from there on; both may be null.
    static bool find(VXStream* stream, VXUINT64* offset, VXUINT32* remaining);
    /// Finds the records and, if asked to, loads them. False when there are none. Of several end records near the end,
    /// the one whose directory begins at its offset and ends where its records begin is taken, then one that finds
    /// central headers at either place or names other segments; of those alike, the one whose comment ends the file.
    /// Another record may lie in a comment, or in an archive before. One that lies in the data of an entry that is an
    /// archive is passed over; where there are only such, there are none.
    bool read(VXStream* stream, bool load);
    /// How many bytes follow the loaded records and their comment, unless they are all zeros.
    VXUINT64 getTrailingSize() const { return m_trailingSize; }
    /// Whether those bytes hold the records of another archive, which a rewrite would lose.
    bool trailingHoldsRecords() const { return m_trailingHoldsRecords; }
    /// The part of a set that the records name as theirs, where the file alone holds the whole archive that they
    /// describe and they are read as those of an archive of one part; 0 otherwise.
    VXUINT32 getBeliedSegment() const { return m_segment == 0 ? m_namedSegment : 0; }
    /// Whether later records were passed over as those of an archive stored in an entry: the records read are then
    /// weaker, and may not be the archive's own either.
    bool passedOverStoredRecords() const { return m_passedOverStored; }
    /// How many bytes of the comment that the classic record announces are not there.
    VXUINT32 getMissingCommentSize() const { return m_commentMissing; }
    /// Loads the records from a stream that stands at the classic one, `size` bytes before its end.
    void load(VXStream* stream, VXUINT32 size);
    /// Loads the records without seeking. The caller has consumed the signature of the first.
    void readStream(VXStream* stream, bool zip64);

    /// Whether the byte at `position` lies in the data of an entry whose local header comes before it, and that hold
    /// an archive of their own, as the records of a .jar stored in a .war do. The headers are followed from the one at
    /// `first` on by the sizes that they or the descriptors behind their data give, for as long as they look like a
    /// writer's.
    static bool liesInEntryData(VXStream* stream, VXUINT64 first, VXUINT64 position);
    /// Where the first local signature of the stream's segment begins, if one does before `limit`.
    static std::optional<VXUINT64> firstLocalHeader(VXStream* stream, VXUINT64 limit);

    /// Writes all the records at the stream's position; with `reserve`, into one segment.
    void write(VXStream* stream, bool reserve);

private:
    /// The end signatures in the last bytes of the stream, as counts of bytes from each to the end, the last first;
    /// the end position; and those last bytes, from as far before the first signature as its locator would stand.
    struct Candidates {
        std::vector<VXUINT32> tails;
        VXUINT64 end = 0;
        VXBuffer window;
    };

    /// Loads the records of the candidate at `index`, as far as weighing them needs, from the last bytes that were
    /// found with them: the comment is not decoded, nor what follows it searched for records.
    void weigh(VXStream* stream, const Candidates& found, std::size_t index);
    /// Loads the records from `bytes`, which begin where their locator would and end with the stream; the stream is
    /// read only for the ZIP64 record. Only `whole` ones have their comment decoded.
    void parse(VXStream* stream, VXUINT64 recordOffset, VXBytes bytes, bool whole);
    static VXUINT32 locatorSizeBefore(VXUINT64 recordOffset);
    /// How surely a loaded record is the archive's own, as a count that is odd where its comment ends the file.
    int standing(VXStream* stream) const;
    /// The stream's first local header, and its entries followed from there.
    struct Entries {
        std::optional<VXUINT64> first;
        ZipEntryWalk walk;
    };
    /// Whether the loaded records are those of an archive stored in an entry of the stream's own. The entries are
    /// followed into `entries` the first time that they are needed, as far as `last`, and taken from there after.
    bool isStoredInEntry(VXStream* stream, std::optional<Entries>& entries, VXUINT64 last) const;
    /// Whether a central header begins at `offset` of the record's segment, or the record itself where it counts none.
    bool holdsDirectoryAt(VXStream* stream, VXUINT64 offset) const;
    /// Whether the records that name other parts describe an archive that the stream's own part holds whole.
    bool holdsWholeArchive(VXStream* stream) const;
    static Candidates findAll(VXStream* stream);
    /// Returns the length that the record gives for its comment.
    VXUINT16 readZip32(ByteReader& record);
    void readComment(VXBytes bytes);
    void followLocator(VXStream* stream, ByteReader locator, VXUINT64 locatorOffset);
    bool loadZip64At(VXStream* stream, VXUINT64 offset, VXUINT32 segment);
    void readZip64(VXStream* stream);
    void readDirectoryCoding(ByteReader& record);

    bool needsZip64() const;
    VXBuffer encode(VXUINT64 recordOffset);
    void writeZip64(ByteWriter& out, VXUINT64 recordOffset) const;
    void writeZip32(ByteWriter& out) const;

    VXUINT32 m_commentCodePage;
    VXUINT32 m_segment = 0;
    VXUINT64 m_segmentItemCount = 0;
    VXUINT64 m_totalItemCount = 0;
    VXUINT64 m_directorySize = 0;
    VXUINT64 m_directoryOffset = 0;
    VXUINT32 m_directorySegment = 0;
    VXString m_commentText;
    VXBuffer m_commentBytes;
    VXUINT16 m_versionCreatedBy = 0;
    VXUINT16 m_versionToExtract = 0;
    VXUINT16 m_compressMethod = 0;
    VXUINT64 m_compressSize = 0;
    VXUINT64 m_normalSize = 0;
    VXUINT16 m_encryptAlgID = 0;
    VXUINT16 m_encryptBitLen = 0;
    VXUINT16 m_encryptFlags = 0;
    VXUINT16 m_hashAlgID = VX_HASH_ALG_CRC32;
    VXBuffer m_hashData;
    VXUINT64 m_recordOffset = 0;
    VXUINT32 m_recordSegment = 0;
    VXUINT64 m_trailingSize = 0;
    bool m_trailingHoldsRecords = false;
    VXUINT32 m_commentMissing = 0;
    VXUINT32 m_namedSegment = 0;
    bool m_passedOverStored = false;
};
