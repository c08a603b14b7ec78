#pragma once

// What ZIP archives and their entries offer beyond the interfaces of every format.

#include <Arcavel/VXArchiveItem.h>
#include <Arcavel/VXCryptoMethod.h>
#include <Arcavel/VXObjectIterator.h>
#include <Arcavel/VXSignatureList.h>

class VXArchiveContext;
class VXArchiveOptions;
class VXCertificate;
class VXCertificateStore;
class VXSession;
class VXStream;

/// @name General-purpose flags of an entry
/// @{
inline constexpr VXUINT16 ZIP_FLAG_ENCRYPTED = 0x0001;
inline constexpr VXUINT16 ZIP_FLAG_MAXIMUM = 0x0002;
inline constexpr VXUINT16 ZIP_FLAG_FAST = 0x0004;
inline constexpr VXUINT16 ZIP_FLAG_SUPER_FAST = 0x0006;
inline constexpr VXUINT16 ZIP_FLAG_COMPRESS_OPTIONS = 0x0006; ///< The field that holds one of the three above.
inline constexpr VXUINT16 ZIP_FLAG_LZMA_END_MARKER = 0x0002;
inline constexpr VXUINT16 ZIP_FLAG_DATA_DESCRIPTOR = 0x0008; ///< The CRC and the sizes follow the data.
inline constexpr VXUINT16 ZIP_FLAG_PATCH = 0x0020;
inline constexpr VXUINT16 ZIP_FLAG_STRONG = 0x0040; ///< Only together with ZIP_FLAG_ENCRYPTED.
inline constexpr VXUINT16 ZIP_FLAG_STRONG_ENCRYPTED = ZIP_FLAG_ENCRYPTED | ZIP_FLAG_STRONG;
inline constexpr VXUINT16 ZIP_FLAG_UTF8 = 0x0800;
inline constexpr VXUINT16 ZIP_FLAG_ENCRYPT_CENTRAL = 0x2000; ///< This local header is masked.
inline constexpr VXUINT16 ZIP_FLAG_ALT_STREAM = 0x4000;
/// @}

/// @name Internal attributes of an entry
/// @{
inline constexpr VXUINT16 ZIP_INTERNAL_TEXT = 0x01;
inline constexpr VXUINT16 ZIP_INTERNAL_RECORD_LENGTHS = 0x02; ///< Each record of the data follows its length.
inline constexpr VXUINT16 ZIP_INTERNAL_AUTHENTICITY = 0x04;   ///< The external attributes hold a check value.
inline constexpr VXUINT16 ZIP_INTERNAL_EBCDIC = 0x20;
/// @}

/// @name The status that an entry's `getSignature` gives, beside `VX_SIGNATURE_PENDING`
/// @{
/// The signature matched the entry's data when that was last extracted with verification. Never read from the archive.
inline constexpr VXUINT16 VX_ITEM_SIGNATURE_VERIFIED = 0x01;
inline constexpr VXUINT16 VX_ITEM_SIGNATURE_HASH_AVAILABLE = 0x10;
/// @}

/// @name The status that an archive's `getSignature` gives
/// @{
inline constexpr VXUINT16 VX_DIRECTORY_SIGNATURE_VERIFIED = 0x01;
inline constexpr VXUINT16 VX_DIRECTORY_SIGNATURE_UNVERIFIED = 0x02;
inline constexpr VXUINT16 VX_DIRECTORY_SIGNATURE_HASH_SUPPORTED = 0x08;
inline constexpr VXUINT16 VX_DIRECTORY_SIGNATURE_NOT_FIPS = 0x10;
inline constexpr VXUINT16 VX_DIRECTORY_SIGNATURE_UNKNOWN_VERSION = 0x40;
/// @}

/// An entry of a ZIP archive.
class VXZipArchiveItem : public VXInterface<VXZipArchiveItem, VX_IID_ZIP_ARCHIVE_ITEM, VXSignatureList> {
public:
    /// `VX_AUTH_AUTHENTICITY` and `VX_AUTH_SIGN_ITEM`.
    virtual VXUINT16 getAuthMethod() const = 0;
    virtual VXUINT16 getGeneralFlags() const = 0;
    virtual VXUINT16 getInternalAttributes() const = 0;
    /// In both versions the high byte is the host system, the low one major * 10 + minor.
    virtual VXUINT16 getVersionCreatedBy() const = 0;
    virtual VXUINT16 getVersionToExtract() const = 0;

    using VXSignatureList::getSignature;
    /// Looks for the signer in `store`, which may be null, instead of among the archive's certificates.
    virtual VXPtr<VXCertificate> getSignature(VXCertificateStore* store, VXUINT32 index, VXUINT16* hashAlg,
                                              VXUINT16* status) const = 0;
    /// Whether a signature, good or not, names that hash algorithm and that certificate; any certificate for null.
    virtual bool isSignedBy(VXCertificate* certificate, VXUINT16 hashAlg) const = 0;
    /// The signers whose certificates the archive carries; empty when the entry is not signed.
    virtual VXPtr<VXObjectIterator<VXPtr<VXCertificate>>> certificateIterator() const = 0;
    /// Puts the public-key hashes of the entry's recipients into `hashes`, back to back, and returns their number.
    /// `hashAlg` and `hashSize` may be null.
    virtual VXUINT32 getRecipientHashData(VXUINT16* hashAlg, VXUINT16* hashSize, VXBuffer& hashes) const = 0;

    /// The extra field, null when there is none. It is good until the entry is changed.
    virtual LPCBYTE getExtraData() const = 0;
    virtual VXUINT32 getExtraSize() const = 0;
    /// Returns the data of the record at `position`, or null when `remaining` bytes do not hold a whole one.
    /// Takes the record's head off `remaining`; to go on, step over `size` more bytes of both.
    virtual LPCBYTE parseExtraField(LPCBYTE position, VXUINT16& id, VXUINT16& size, VXUINT32& remaining) const = 0;
    /// Replaces every record of that id. Raises `VX_E_ZIP_EXTRA_TOO_LARGE`, changing nothing, when there is no room.
    virtual void addExtraField(VXUINT16 id, VXBytes data) = 0;
    /// The same, but keeps the records of that id.
    virtual void appendExtraField(VXUINT16 id, VXBytes data) = 0;
    virtual void delExtraField(VXUINT16 id) = 0;
};

/// The parts of an archive that `VXZipExtractArchive::getArchiveStream` finds.
enum VX_ZIP_PART : VXUINT32 {
    VX_ZIP_PART_LOCAL_HEADER = 0,        ///< Without an item: the start of the archive.
    VX_ZIP_PART_CENTRAL_HEADER = 0x1000, ///< Decrypted and expanded. Without an item: the start of the directory.
    VX_ZIP_PART_END_RECORD = 0x2000,
    VX_ZIP_PART_SIGNATURE = 0x3000, ///< The directory's signature, or else the end record.
};

/// A ZIP archive that is open for reading. It also answers `VXSignatureList`, with the directory's signature.
class VXZipExtractArchive : public VXInterface<VXZipExtractArchive, VX_IID_ZIP_EXTRACT_ARCHIVE> {
public:
    /// `VX_AUTH_AUTHENTICITY` and `VX_AUTH_SIGN_DIRECTORY`: what the archive carries, valid or not.
    virtual VXUINT16 getAuthMethod() const = 0;
    /// The three texts of a verified authenticity record; false when there is none.
    virtual bool getVXAVInfo(VXString& first, VXString& second, VXString& third) const = 0;
    /// Whether the directory's signature verified. Only then does `signer`, which may be null, get a certificate;
    /// the archive holds it. Whether to trust that signer is the caller's decision.
    virtual bool getVXDSInfo(VXCertificate** signer) const = 0;

    /// Both tell the context's listeners what was found when the directory was loaded.
    virtual void reportVXAVStatus(VXArchiveContext* context) = 0;
    virtual void reportVXDSStatus(VXArchiveContext* context) = 0;

    /// The signers' certificates that came with the archive; may be empty.
    virtual VXPtr<VXCertificateStore> getCertificateStore() const = 0;
    /// Adds a certificate and its issuers to that store.
    virtual void addCertificate(VXCertificate* certificate) = 0;
    /// The recipients of an encrypted directory; may be empty.
    virtual VXPtr<VXCertificateStore> getRecipientList() const = 0;
    /// The method, with its key, that opened an encrypted directory; otherwise empty.
    virtual VXPtr<VXCryptoMethod> getCentralMethod() const = 0;
    virtual VXPtr<VXCryptInfo> getCryptInfo() const = 0;

    /// A stream that stands at the start of `part`, or an empty pointer when its place is not known.
    virtual VXPtr<VXStream> getArchiveStream(VXArchiveContext* context, VXArchiveItem* item, VX_ZIP_PART part) = 0;
};

/// The end records of a ZIP archive.
class VXZipCentralEnd : public VXInterface<VXZipCentralEnd, VX_IID_ZIP_CENTRAL_END> {
public:
    /// Both are 0 without a ZIP64 record.
    virtual VXUINT16 getVersionCreatedBy() const = 0;
    virtual VXUINT16 getVersionToExtract() const = 0;
    /// The segment that holds the end records, and how many central headers it holds.
    virtual VXUINT32 getSegment() const = 0;
    virtual VXUINT64 getSegmentItemCount() const = 0;
    virtual VXUINT64 getItemCount() const = 0;
    virtual VXUINT64 getDirectorySize() const = 0;
    virtual VXUINT64 getDirectoryOffset() const = 0;
    virtual VXUINT32 getDirectorySegment() const = 0;
    /// Null when there is none.
    virtual VXCSTR getComment() const = 0;
};

/// Adds what the end records say about a compressed or encrypted directory.
class VXZipCentralEndCompress
    : public VXInterface<VXZipCentralEndCompress, VX_IID_ZIP_CENTRAL_END_COMPRESS, VXZipCentralEnd> {
public:
    virtual VXUINT64 getCompressSize() const = 0;
    virtual VXUINT64 getNormalSize() const = 0;
    virtual VX_COMPRESS_METHOD getCompressMethodID() const = 0;
    /// `keyLength` (in bits) and `flags` may be null.
    virtual VX_ENCRYPT_METHOD getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const = 0;
    virtual VXUINT16 getHashAlgID() const = 0;
};

/// The extra records that belong to a ZIP archive as a whole. Their sizes are 32 bits wide.
class VXZipCentralExtraData : public VXInterface<VXZipCentralExtraData, VX_IID_ZIP_CENTRAL_EXTRA_DATA> {
public:
    virtual LPCBYTE getExtraData() const = 0;
    virtual VXUINT32 getExtraSize() const = 0;
    /// These three work as an entry's do.
    virtual void addExtraField(VXUINT16 id, VXBytes data) = 0;
    virtual void appendExtraField(VXUINT16 id, VXBytes data) = 0;
    virtual void delExtraField(VXUINT16 id) = 0;
};

/// The time-stamps over an archive's signed directory, as an RFC 4998 evidence record.
/// Only an archive that has one answers this interface.
class VXZipEvidenceRecord : public VXInterface<VXZipEvidenceRecord, VX_IID_ZIP_EVIDENCE_RECORD> {
public:
    virtual VXUINT32 getTimestampCount() const = 0;
};

/// The evidence records of an archive and of the archives that it wraps, innermost first.
class VXZipEvidenceRecordList : public VXInterface<VXZipEvidenceRecordList, VX_IID_ZIP_EVIDENCE_RECORD_LIST> {
public:
    virtual VXUINT32 getEvidenceRecordCount() const = 0;
    /// Empty beyond the last.
    virtual VXPtr<VXZipEvidenceRecord> getEvidenceRecord(VXUINT32 index) const = 0;
};

/// Rebuilds a damaged archive from its local headers. The entries' data are copied as they are, unchecked.
/// Both operations return `VX_S_OK`, `VX_E_ABORT`, or `VX_E_FAIL` when no entry was found or one could not be copied.
class VXZipFix : public VXInterface<VXZipFix, VX_IID_ZIP_FIX> {
public:
    virtual VXUINT32 fixArchive(VXArchiveContext* context, VXStream* source, VXStream* target) = 0;
    /// The source may be a split set. Returns `VX_E_FILE_ACCESS_DENIED` when a file cannot be opened, or when the
    /// target is the source or one of its segments.
    virtual VXUINT32 fixArchiveFile(VXArchiveContext* context, VXCSTR sourceName, VXCSTR targetName) = 0;
};

VXPtr<VXZipFix> vxCreateZipFix(VXSession* session);

/// Time-stamps the ZIP archive file behind `archive`, or renews its time-stamps, and replaces the file. `options` name
/// the signer and the authority. `flags` must be 0. Returns a status; after a failure the file is as it was.
VXUINT32 vxZipTimestampArchiveEx(VXSession* session, VXArchiveContext* context, VXArchiveRootFolder* archive,
                                 VXArchiveOptions* options, VXUINT32 flags);

/// Saves an item of any archive, with its alternate streams, as ZIP central headers. Returns a status.
VXUINT32 vxSaveZipArchiveItemCD(VXArchiveItem* item, VXBuffer& blob);
/// Makes a ZIP entry, which is in no archive, from such a blob. Returns a status.
VXUINT32 vxCreateZipArchiveItem(const VXBuffer& blob, VXPtr<VXArchiveItem>& item);
