#pragma once

#include "model/BaseArchiveItem.h"
#include "model/SHLink.h"
#include "zip/records/ZipFormat.h"

#include <Arcavel/VXAltStream.h>
#include <Arcavel/VXArchiveFolder.h>
#include <Arcavel/VXTextTypes.h>

#include <memory>
#include <optional>
#include <vector>

class ByteReader;
class ByteWriter;
class ZipArchiveItem;
struct CAVMethod;

using ZipArchiveItemPtr = VXPtr<ZipArchiveItem>;

/// @name Header flags: how a header is to be written
/// @{
inline constexpr VXUINT32 ZIP_HEADER_MASKED = 0x2;     ///< A local header hides what an encrypted directory tells.
inline constexpr VXUINT32 ZIP_HEADER_RESERVE = 0x4;    ///< The header must not straddle two segments.
inline constexpr VXUINT32 ZIP_HEADER_FULL_ZIP64 = 0x8; ///< All ZIP64 values are written, however small.
/// @}

/// For reading a header: the caller has consumed its signature.
inline constexpr VXUINT32 ZIP_READ_AFTER_SIGNATURE = 0x1;

/// One entry of a ZIP archive, as the reader finds it and as the writer builds it.
///
/// Times, owners, links, signatures and recipients have no fields of their own: they live as records in the extra
/// field. The entry's alternate streams hang off it in a chain, sorted by name; it is their parent folder, but no
/// folder to anyone else. One thread at a time.
class ZipArchiveItem final : public VXInterface<ZipArchiveItem, VX_IID_ZIP_ARCHIVE_ITEM_IMPL, BaseArchiveItem,
                                                VXZipArchiveItem, SHLink, VXArchiveFolder, VXAltStreamChain> {
public:
    /// The layout of one header. A local header that is written again with the same layout has the same size: it takes
    /// the entry's current numbers, but only the name and the extra records that were laid out.
    struct HeaderInfo {
        VXUINT32 m_size = 0; ///< Of the whole header.
        VXBuffer m_nameData;
        VXBuffer m_commentData;
        VXBuffer m_extraData;    ///< Without the ZIP64 record.
        VXUINT16 m_zip64Len = 0; ///< With the record's head; 0 when there is none.
        VXUINT32 m_headerFlags = 0;
    };

    static ZipArchiveItemPtr create();
    /// A copy for another archive, without the alternate streams. It keeps ZIP_FLAG_DATA_DESCRIPTOR only when it is
    /// traditionally encrypted, because the password check depends on that flag: whoever copies its data as they are
    /// must then write a descriptor, and whoever does not must clear the flag.
    static ZipArchiveItemPtr create(const ZipArchiveItem& item);
    ZipArchiveItem();
    ~ZipArchiveItem() override;

    void* getInterface(VXUINT32 id) override;

    /// @name As an item of any archive
    /// @{
    VXArchiveRootFolder* getArchive() const override;
    VXUINT32 getUsageMask() const override;
    bool getFullName(VXString& out, VXArchiveFolder* relativeTo, bool clear) const override;
    void getStat(VXStat& stat, VXUINT16 what, VXArchiveFolder* relativeTo) const override;
    VXUINT32 getAttributes() const override;
    VXDate getDate(VX_DATE_TYPE type) const override;
    VXCSTR getComment() const override { return comment(); }
    VXUINT32 getCheckSum() const override { return m_checkSum; }
    /// The real method, also of a WinZip AES entry.
    VX_COMPRESS_METHOD getCompressMethodID() const override;
    VXCSTR getCompressMethodName(VXString& out, VXUINT32 flags) const override;
    VX_ENCRYPT_METHOD getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const override;
    VXCSTR getEncryptMethodName(VXString& out, VXUINT32 flags) const override;
    VXUINT64 getStreamOffset(VXUINT16 position) const override;
    VXUINT32 getStreamSegment(VXUINT16 position) const override;

    VXUINT32 setFlags(VXUINT32 set, VXUINT32 clear) override;
    void setStat(const VXStat& stat, VXUINT16 what) override;
    void setComment(VXCSTR comment) override { assignComment(comment); }
    /// A copy keeps its compression and encryption unless the option flags say otherwise.
    void setOptions(VXItemOptions* options) override;
    void setCompressMethodID(VX_COMPRESS_METHOD method) override;
    /// Turning encryption off leaves a WinZip AES entry its method number and its record.
    void setEncryptMethod(VX_ENCRYPT_METHOD method, VXUINT32 keyLength, VXUINT32 flags) override;
    void setStreamPosition(VXUINT64 offset, VXUINT32 segment, VXUINT16 position) override;
    /// @}

    /// @name Header fields
    /// @{
    VXUINT16 getAuthMethod() const override;
    VXUINT16 getGeneralFlags() const override { return m_generalFlags; }
    VXUINT16 getInternalAttributes() const override { return m_internalAttributes; }
    VXUINT16 getVersionCreatedBy() const override { return m_versionCreatedBy; }
    VXUINT16 getVersionToExtract() const override { return m_versionToExtract; }
    VXUINT32 getRawAttributes() const { return m_attributes; }
    /// Whether the upper bits of the external attributes are a check value of the data, not a mode. The mark counts
    /// only in an archive that carries the authenticity record, which the reader tells through `ignoreCheckValue`.
    bool hasCheckValue() const { return (m_internalAttributes & ZIP_INTERNAL_AUTHENTICITY) && !m_checkValueIgnored; }
    /// For an archive without the authenticity record, where other writers set the mark with bits that mean nothing.
    void ignoreCheckValue();
    /// The CRC as the headers and the data descriptor hold it, which for AE-2 is none.
    VXUINT32 storedCheckSum() const;
    /// The MS-DOS date and time that a header written now would hold: the words that were read, unless the date has
    /// been changed since. Those of a copy that keeps its data descriptor never change.
    VXUINT32 getRawDosDateTime() const;

    bool hasGeneralFlags(VXUINT16 flags) const { return (m_generalFlags & flags) == flags; }
    bool isEncrypted() const { return hasGeneralFlags(ZIP_FLAG_ENCRYPTED); }
    bool isStrongEncrypted() const { return hasGeneralFlags(ZIP_FLAG_STRONG_ENCRYPTED); }
    bool isPatched() const { return hasGeneralFlags(ZIP_FLAG_PATCH); }
    bool isWinZipAES() const { return m_compressMethodID == ZIP_METHOD_WINZIP_AES; }
    /// False for an AE-2 entry, which stores no CRC.
    bool isCRC32Valid() const;

    void setCheckSum(VXUINT32 crc) { m_checkSum = crc; }
    void setGeneralFlags(VXUINT16 flags) { m_generalFlags = flags; }
    /// Sets the method and the general flags that describe its level.
    void setCompressMethod(const VXCompressMethod& method);
    void setContentType(VX_CONTENT_TYPE type);
    /// Makes the version needed to extract at least `version`, and as high as the entry's features demand.
    /// With ZIP_VERSION_DEFAULT a strongly encrypted entry also keeps the version it has.
    void setVersion(VXUINT16 version);
    /// Makes the version needed to extract at least `least` and what the entry's features demand, whatever its headers
    /// said; unlike `setVersion`, it keeps the system that the entry was made on.
    void setVersionNeeded(VXUINT16 least = ZIP_VERSION_DEFAULT);
    /// Makes the headers describe an entry without data.
    void dropData();
    /// Whether the entry stores a link target as its data, which reading moved into its Unix record.
    bool hasStoredLinkTarget() const { return m_seldom && m_seldom->storedLink.has_value(); }
    /// Makes the headers describe the stored link target again, for a copy of the entry as it is stored.
    void restoreStoredLinkTarget();
    /// Derives the item flags from the header fields again, and clears `VX_ITEM_FLAG_RENAMED`.
    void resetFlags();
    /// @}

    /// @name The extra field
    /// @{
    LPCBYTE getExtraData() const override { return m_extraData.data(); }
    VXUINT32 getExtraSize() const override { return m_extraData.size(); }
    VXBytes extraField() const { return m_extraData; }
    /// The data of the first record with that id.
    std::optional<VXBytes> findExtraField(VXUINT16 id) const;
    LPCBYTE parseExtraField(LPCBYTE position, VXUINT16& id, VXUINT16& size, VXUINT32& remaining) const override;
    void addExtraField(VXUINT16 id, VXBytes data) override;
    void appendExtraField(VXUINT16 id, VXBytes data) override;
    void delExtraField(VXUINT16 id) override;
    /// Whether records with this id belong into local headers too.
    static bool isLocalExtraData(VXUINT16 id);
    /// @}

    /// @name Writing headers
    /// `extraMode` holds `VX_EXTRA_DATA_*` bits. A name that is too long raises `VX_E_ARCHIVE_INVALID_NAME`, an extra
    /// field `VX_E_ZIP_EXTRA_TOO_LARGE`, and a short write `VX_E_STREAM_FULL`; a comment is cut. Writing a local header
    /// records its position in the entry, returns its size and does not flush.
    /// @{
    /// Lays out a local header, with room for ZIP64 values if the data may need them after growing by `allowance`.
    VXUINT32 getLocalHeaderSize(HeaderInfo& info, VXUINT16 extraMode, VXUINT32 allowance, VXUINT32 headerFlags,
                                VXUINT32 codePage);
    /// Whether the entry's sizes can be stored in that layout; writing it otherwise raises `VX_E_ZIP_ERROR`.
    bool fitsLocalHeader(const HeaderInfo& info) const;
    VXUINT32 writeLocalHeader(VXStream* stream, const HeaderInfo& info);
    VXUINT32 writeLocalHeader(VXStream* stream, VXUINT16 extraMode, VXUINT32 headerFlags, VXUINT32 codePage);
    /// With the records of `extra`, less any ZIP64 record, in place of the entry's own.
    VXUINT32 writeLocalHeaderExtra(VXStream* stream, VXBytes extra, VXUINT32 headerFlags, VXUINT32 codePage);
    /// Writes a descriptor with signature, and with 64-bit sizes if the local header last written has a ZIP64 record
    /// or a size exceeds 32 bits.
    void writeDataDescriptor(VXStream* stream) const;

    VXUINT32 getCentralHeaderSize(HeaderInfo& info, VXUINT32 headerFlags, VXUINT32 codePage) const;
    /// Appends the header to `target`. From then on the entry counts as unchanged.
    void writeCentralHeader(VXBuffer& target, const HeaderInfo& info);
    /// @}

    /// @name Reading headers
    /// A new entry is filled from one header, whose name it takes whole, path and all. A damaged header raises
    /// `VX_E_ZIP_LOCAL_HEADER` or `VX_E_ZIP_CENTRAL_HEADER`.
    /// @{
    void readLocalHeader(VXStream* stream, VXUINT32 flags, VXUINT32 codePage);
    /// `raw`, when given, receives the header's bytes.
    void readCentralHeader(VXStream* stream, VXUINT32 flags, VXUINT32 codePage, VXBuffer* raw = nullptr);
    /// Call once the entry has its place in the tree. A name whose bytes are no valid text is written back as it was
    /// read for as long as the entry's path stays what it is now.
    void pinStoredName();
    /// The bytes of a name that are no valid text, as its header stored them; none for a name that decoded whole.
    std::optional<VXBytes> undecodedName() const;
    /// The CRC-32 of the name's bytes in the header that was read, or 0 for an entry that no header was read for.
    VXUINT32 storedNameCheck() const { return m_hasStoredNameCheck ? m_storedNameCheck : 0; }
    /// Whether the local header that was last read or written has a ZIP64 record.
    bool hasLocalZip64() const { return m_localZip64; }
    /// The compression method that the header read gives, before the entry was made a folder, say.
    VXUINT16 storedMethod() const { return m_hasStoredMethod ? m_storedMethod : m_compressMethodID; }

    /// Both find the entry's local header and leave the stream at its data. The first returns the header's size, and
    /// with `checkFlags` refuses one that disagrees about encryption; the second returns the size of `extra`.
    VXUINT32 skipLocalHeader(VXStream* stream, bool checkFlags) const;
    VXUINT32 readLocalExtraData(VXStream* stream, VXBuffer& extra) const;
    /// As `skipLocalHeader` with `checkFlags`, and raises `VX_E_ZIP_LOCAL_HEADER` unless the local header describes
    /// this entry too: its name, method and AES record, and its CRC and sizes unless a data descriptor holds them.
    void skipMatchingLocalHeader(VXStream* stream) const;
    /// Whether `local`, read from this central entry's local header, describes the same entry: the check above.
    bool agreesWith(const ZipArchiveItem& local) const;
    /// Takes from `central`, read from the central header of the entry whose local header this one was read from,
    /// what only a central header holds: the system and the attributes that the entry was made with, the extra
    /// records and the comment.
    void takeCentralRecords(const ZipArchiveItem& central);
    /// Takes from `local`, read from this entry's local header, what the data behind it were written with where the
    /// central header says otherwise: that no data descriptor follows them.
    void takeLocalFields(const ZipArchiveItem& local);
    /// Makes the central header say, as a local header does, nothing of the file's mode: a reader then gives the file
    /// the mode that it gives a new file.
    void storeNoMode();
    /// Makes a file of an entry that its attributes alone call a folder, as both headers will store it.
    void makeFile();
    /// Takes the CRC and the sizes from a data descriptor. Returns its length, or 0 when the stream ends before.
    VXUINT32 readDataDescriptor(VXStream* stream, bool zip64);
    /// The same, behind the data of `described`, which the directory gave their sizes. Some writers make the sizes 64
    /// bits wide without a ZIP64 record in the local header where they exceed 32 bits, and that width is taken where
    /// the other one does not give the sizes that `described` has.
    VXUINT32 readDataDescriptor(VXStream* stream, bool zip64, const ZipArchiveItem& described);
    /// @}

    /// @name Times, owners and links
    /// The getters fill in the `VX_STAT_*` fields that are `wanted`, and say whether their record exists.
    /// @{
    bool getExtraNTFS(VXUINT32 wanted, VXStat& stat) const;
    bool getExtraUnix(VXUINT32 wanted, VXStat& stat) const;
    void setExtraNTFS(const VXStat& stat);
    void setExtraUnix(const VXStat& stat);
    /// Whether the entry has any of the Info-ZIP records that `resolveInfoZIPUnix` converts.
    bool hasInfoZIPUnix() const;
    /// Moves what Info-ZIP records say, and a link target stored as data, into the two records above.
    void resolveInfoZIPUnix(VXStream* archive);

    VX_LINK_TYPE isLink() const override;
    VX_LINK_TYPE getLinkInfo(VXString& target) const override;
    /// Whether this is a symbolic link whose target is still in its data.
    bool needLinkName() const;
    /// @}

    /// @name Alternate streams
    /// @{
    VX_ALT_STREAM_TYPE getAltStreamType() const override { return static_cast<VX_ALT_STREAM_TYPE>(m_altStreamType); }
    ZipArchiveItem* getNextAltStream() const override { return m_nextAltStream; }
    /// Raises `VX_E_INVALID_PARAMETER` when the name is taken, or when this entry is a stream itself.
    void addAltStream(ZipArchiveItem* item, VX_ALT_STREAM_TYPE type);
    /// Takes a stream out of the chain again. Any other entry is ignored.
    void removeAltStream(const ZipArchiveItem* item);

    VXPtr<VXIterator> itemIterator(VXUINT32 type, bool recurse, VX_ITEM_SORT sort, VXUINT32 excludeMask) override;
    VXUINT32 itemCount(VXUINT32 type, bool recurse) override;
    VXArchiveItem* getItem(VXUINT32 index, VXUINT32 type) override;
    VXArchiveItem* findItem(VXCSTR name, VXUINT32 flags) override;
    /// @}

    /// @name Signatures and recipients
    /// Whatever has to look into a malformed signature record raises as `CAVMethod::load` does.
    /// @{
    /// Signs `hash` at once. The entry must be in an archive that is open for reading.
    VXUINT32 addSignature(VXCertificate* certificate, VXUINT16 hashAlg, const VXBYTE* hash, VXUINT32 hashSize) override;
    VXUINT32 getSignatureCount() const override { return signatureRecords().size(); }
    VXPtr<VXCertificate> getSignature(VXUINT32 index, VXUINT16* hashAlg, VXUINT16* status) const override;
    VXPtr<VXCertificate> getSignature(VXCertificateStore* store, VXUINT32 index, VXUINT16* hashAlg,
                                      VXUINT16* status) const override;
    void removeSignature(VXUINT32 index) override;
    void clearSignatureList() override;
    bool isSignedBy(VXCertificate* certificate, VXUINT16 hashAlg) const override;
    VXPtr<VXObjectIterator<VXPtr<VXCertificate>>> certificateIterator() const override;
    VXUINT32 getRecipientHashData(VXUINT16* hashAlg, VXUINT16* hashSize, VXBuffer& hashes) const override;

    /// The data of the signature records, in their order. Good until the extra field changes.
    std::vector<VXBytes> signatureRecords() const;
    /// Records which signatures, by index, have just matched the entry's data.
    void setVerifiedSignatures(std::vector<VXUINT32> indexes);
    /// @}

private:
    bool namesAgree(const ZipArchiveItem& local) const;
    /// A name or comment whose bytes are no valid text, and so cannot be made again from what they decoded to.
    struct StoredText {
        VXBuffer bytes;
        VXString text;
    };
    using StoredTextPtr = std::shared_ptr<const StoredText>;
    struct Seldom;

    VXUINT32 fileType() const;
    bool isTraditionallyEncrypted() const;
    void changeGeneralFlags(VXUINT16 set, VXUINT16 clear) { m_generalFlags = (m_generalFlags & ~clear) | set; }
    void markExtraChanged(VXUINT16 id);
    void fillDates(VXUINT32 wanted, VXUINT16 what, VXStat& stat) const;
    ZipArchiveItem* baseEntry() const;
    /// Appends a descriptor of that width, with its signature if it has one; false when the stream ends before.
    static bool readDescriptorInto(VXBuffer& descriptor, VXStream* stream, bool zip64);
    void takeDescriptorFields(const VXBuffer& descriptor, bool zip64);

    static bool isUnchanged(const StoredTextPtr& stored, const VXString& text);
    VXUINT32 headerCodePage(const VXString& path, VXUINT32 requested) const;
    VXBuffer encodeName(const VXString& path, VXUINT32 codePage) const;
    void layOutLocalHeader(HeaderInfo& info, VXBuffer extra, VXUINT32 allowance, VXUINT32 headerFlags,
                           VXUINT32 codePage);
    VXUINT32 placeLocalHeader(VXStream* stream, const HeaderInfo& info);
    VXBuffer centralZip64Record(VXUINT32 headerFlags) const;

    void noteStoredName(VXBytes name, VXBytes extra = {});
    void readCommonFields(ByteReader& header);
    void loadAttributes(VXUINT32 attributes, bool namedAsFolder);
    void loadData(VXBytes name, VXBytes extra, VXBytes comment, VXUINT32 codePage);
    void loadZip64(VXBytes record);
    static VXString decodeText(VXBytes bytes, VXUINT32 codePage, StoredTextPtr& stored);

    bool readUnixRecord(VXUINT32 wanted, VXStat& stat) const;
    void writeUnixRecord(const VXStat& stat);
    VXString readLinkTarget(VXStream* archive, bool wideDescriptor) const;

    std::vector<CAVMethod> validSignatures() const;
    void markSignaturesChanged();

    Seldom& seldom();
    /// At least `version`, and as high as the entry's features demand.
    VXUINT16 demandedVersion(VXUINT16 version) const;
    const VXString& comment() const;
    const StoredTextPtr& storedName() const;
    const StoredTextPtr& storedComment() const;
    void assignComment(VXString comment);

    /// What the headers said of a link target that another tool stored as the entry's data.
    struct StoredLink {
        VXUINT64 size;
        VXUINT64 compressSize;
        VXUINT32 checkSum;
        VXUINT16 compressMethodID;
        VXUINT16 generalFlags;
    };
    /// What few entries have. An archive may hold many entries, all in memory until it is written or closed, so these
    /// are kept apart and made only when one of them is set.
    struct Seldom {
        StoredTextPtr storedName;
        VXString comment;
        StoredTextPtr storedComment;
        std::vector<VXUINT32> verifiedSignatures;
        std::optional<StoredLink> storedLink;
    };

    // The fields are in order of size, so that a written entry takes 16 bytes fewer; an archive may hold many.
    VXUINT64 m_centralOffset = 0;
    VXDate m_dateAsRead; ///< What `m_dosDateTime` came to in local time; set only when `m_hasDateAsRead`.
    VXBuffer m_extraData;
    std::unique_ptr<Seldom> m_seldom;
    ZipArchiveItemPtr m_nextAltStream;
    VXUINT32 m_centralSegment = 0;
    VXUINT32 m_checkSum = 0;
    VXUINT32 m_dosDateTime = 0;
    VXUINT32 m_storedNameCheck = 0; ///< CRC-32 of the name's bytes in the header; set only when `m_hasStoredNameCheck`.
    VXUINT32 m_unicodeNameCheck = 0; ///< CRC-32 of the header's Unicode name record; set only when `m_hasUnicodeName`.
    /// The attributes as the central header stored them, and what they came to when read; set only when
    /// `m_hasStoredAttributes`. While the attributes stay what they came to, a central header written stores them as
    /// they were: without a mode where the writer gave none.
    VXUINT32 m_storedAttributes = 0;
    VXUINT32 m_loadedAttributes = 0;
    VXUINT16 m_compressMethodID = VX_COMPRESS_METHOD_DEFLATE;
    /// The method as the header read stored it, which making a folder of the entry does not change; set only when
    /// `m_hasStoredMethod`.
    VXUINT16 m_storedMethod = VX_COMPRESS_METHOD_DEFLATE;
    VXUINT16 m_versionCreatedBy = ZIP_VERSION_CURRENT;
    VXUINT16 m_versionToExtract = ZIP_VERSION_DEFAULT;
    VXUINT16 m_generalFlags = 0;
    VXUINT16 m_internalAttributes = 0;
    VXBYTE m_altStreamType = VX_ALT_STREAM_NONE; ///< A `VX_ALT_STREAM_TYPE`.
    bool m_localZip64 : 1 = false;
    bool m_hasStoredMethod : 1 = false;
    bool m_hasDateAsRead : 1 = false;
    bool m_hasStoredNameCheck : 1 = false;
    bool m_hasUnicodeName : 1 = false;
    bool m_unicodeNameApplies : 1 = false; ///< The header's Unicode record was made for its name's bytes.
    bool m_hasFileDate : 1 = false;        ///< The date came from a file's status, so even 1970-01-01 is meant.
    bool m_checkValueIgnored : 1 = false;
    bool m_hasStoredAttributes : 1 = false;
};
