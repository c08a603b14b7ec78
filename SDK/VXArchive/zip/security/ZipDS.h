#pragma once

#include "zip/records/CAVMethod.h"
#include "zip/records/ZipArchiveItem.h"

#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXSecurityInformation.h>

#include <map>
#include <mutex>

class VXHashStream;
class ZipCentralExtraData;
class ZipEvidenceRecord;

/// The signature state of one ZIP archive: the certificates that it carries, the signature of its directory and the
/// time-stamps over that. A reader fills it while it loads the directory, a writer while it saves; the writer then
/// hands it to the reader of the new archive.
///
/// Entries may be signed and verified from several threads; the rest is for one. Contexts may be null.
class ZipDS final : public virtual VXObject {
public:
    /// @name Status bits
    /// @{
    static constexpr VXUINT32 STATUS_SIGNED = 0x001; ///< The directory names a signer.
    static constexpr VXUINT32 STATUS_VERSION_SUPPORTED = 0x004;
    static constexpr VXUINT32 STATUS_HASH_SUPPORTED = 0x008;
    static constexpr VXUINT32 STATUS_VERIFIED = 0x020;
    static constexpr VXUINT32 STATUS_NOT_FIPS = 0x080;
    static constexpr VXUINT32 STATUS_CORRUPT = 0x100;
    static constexpr VXUINT32 STATUS_WRAPPER = 0x400; ///< An entry is marked as holding a whole archive.
    /// @}

    static VXPtr<ZipDS> create(VXSession* session) { return vxMake<ZipDS>(session); }
    explicit ZipDS(VXSession* session);
    ~ZipDS() override;

    /// Whether signatures with this hash algorithm can be made and verified now.
    static bool isUsableDigest(VXUINT16 hashAlg);
    /// One signer of a list, with a hash algorithm that is at least as strong as the signer's key demands.
    static VXSignerInformation chooseSigner(const VXSignatureList& signers, VXUINT32 index);
    /// Tells the listeners who signed `item`, or the directory, if the context wants to know and anybody did.
    static void reportSigners(VXArchiveContext* context, VXArchiveRootFolder& archive, VXArchiveItem* item,
                              std::vector<VXSignerInformation> signers);

    bool hasStatus(VXUINT32 bits) const { return (m_status & bits) == bits; }
    /// The hash algorithm of the directory's signature; 0 without one.
    VXUINT16 getAlgID() const { return m_method.algID; }
    /// The signer that the directory names, whether or not the signature is good.
    VXCertificatePtr getCertificate() const { return m_signer; }
    /// Where the signature record lies; both are 0 without one.
    VXUINT64 getOffset() const { return m_offset; }
    VXUINT32 getSegment() const { return m_segment; }
    /// Empty unless the archive is time-stamped.
    VXPtr<VXZipEvidenceRecord> getEvidenceRecord() const;
    /// When the archive is proved to have existed; empty unless good time-stamps of a trusted authority say so.
    VXDate getSignatureDate() const;

    /// @name The stores of the records ZIP_EXTRA_CERTIFICATES and ZIP_EXTRA_RECIPIENTS
    /// @{
    VXCertificateStorePtr getStore(VXUINT16 id) const;
    void setStore(VXUINT16 id, VXCertificateStore* store);
    /// Merges `store`, which may be null, into a store of this object's own.
    void addStore(VXUINT16 id, const VXCertificateStore* store);
    /// The data of the extra record that carries the store; empty when there is none.
    VXBuffer saveStoreRecord(VXUINT16 id) const;
    /// Adds a signer, and its issuers, to the certificates that the archive carries.
    void addSignatureCert(VXCertificate& certificate);
    /// @}

    /// @name Reading
    /// The parsers never fail over a damaged record.
    /// @{
    /// Takes the directory's records out of an entry, so that no copy of it carries them on.
    void parseItem(ZipArchiveItem& item);
    void parseCentral(const ZipCentralExtraData& extraData);
    /// Reads the records at which `stream` stands, right behind the directory, and checks them. `hash`, which may be
    /// null, has consumed the directory. Certificates are judged at `date`, or now when that is empty.
    void verifyCentralDS(VXArchiveRootFolder& archive, VXStream& stream, VXHash* hash, VXDate date);
    void reportCentralDS(VXArchiveContext* context, VXArchiveRootFolder& archive);

    /// Adds the digests that the entry's signatures need to the stream that its data will pass.
    static void prepareItemDS(const ZipArchiveItem& item, VXHashStream& hashes);
    /// Verifies the entry's signatures, keeps the outcome in the entry and reports it.
    void verifyItemDS(VXArchiveContext* context, VXArchiveRootFolder& archive, ZipArchiveItem& item,
                      VXHashStream& hashes);
    /// Whether that found a good signature with the directory's hash algorithm.
    bool hasVerified(const ZipArchiveItem& item) const;
    /// @}

    /// @name Writing
    /// @{
    /// Takes the directory's signer, if any, from the options; `getAlgID` and `getCertificate` answer from then on.
    void signInit(const VXArchiveOptions& options);
    /// Takes on the good signature of `source`'s directory, unless a signer was taken from the options: the directory
    /// that is written is to be the one that it covers, and `signCentral` then writes it on.
    void keepCentral(const ZipDS& source);
    /// The digest of the directory whose signature is kept, and the data of its ZIP_EXTRA_DIRECTORY_SIGNER; both
    /// empty when none is.
    const VXBuffer& keptDigest() const { return m_keptDigest; }
    VXBuffer keptSignerRecord() const;
    /// Gives up the kept signature, for a directory that will not be the one that it covers.
    void forgetKept();
    /// Returns the data of ZIP_EXTRA_DIRECTORY_SIGNER; call it before the certificates are saved. Empty, and `getAlgID`
    /// 0, when the directory is not to be signed or the signer's key cannot be had, which is reported.
    VXBuffer signCentralInit(VXArchiveContext* context, VXArchiveRootFolder& archive);
    /// Signs the digest of `getAlgID` that `directory` holds, has that time-stamped if the archive's options ask for
    /// it, writes the records to `output` and reports the signer. Returns their size: 0 without a signer. A time-stamp
    /// that cannot be had is reported, and the archive does without.
    VXUINT32 signCentral(VXArchiveContext* context, VXArchiveRootFolder& archive, VXHashStream& directory,
                         VXStream& output);
    /// Raises unless the directory's signature and all time-stamps over it are good.
    void requireIntact() const;
    /// The records that follow such a directory, with one more time-stamp. Raises when that cannot be had.
    VXBuffer renewTimestamp(VXArchiveContext* context, VXArchiveRootFolder& archive, VXCSTR url) const;
    /// Whether every file has a signature with the directory's hash algorithm, as a time-stamp needs to cover its data.
    bool coversAllFiles(VXArchiveRootFolder& archive) const;
    /// @}

private:
    static constexpr VXUINT16 kStoreRecordVersion = 1;

    VXCertificateStore& ownStore(VXUINT16 id);
    void refuseSigner(VXArchiveContext* context, VXArchiveRootFolder& archive);
    std::vector<VXBuffer> stampedDigests() const;
    void parseRecord(VXUINT16 id, VXBytes data);
    void parseSigner(VXBytes data);
    void readSignature(VXStream& stream, VXHash* hash);
    void readEvidence(VXStream& stream, VXArchiveRootFolder& archive);
    VXUINT32 directoryResult() const;
    VXSignerInformation verifyItemSignature(VXBytes record, VXHashStream& hashes) const;
    void reportSignature(VXArchiveContext* context, VXArchiveRootFolder& archive, VXArchiveItem* item,
                         const VXSignerInformation& signature);
    VXUINT32 certificateStatus(VXCertificate& signer);
    VXBuffer saveRecords(const ZipEvidenceRecord* evidence) const;
    VXBuffer keptRecords(VXArchiveContext* context, VXArchiveRootFolder& archive, VXHashStream& directory);
    VXPtr<ZipEvidenceRecord> stamped(VXArchiveContext* context, VXArchiveRootFolder& archive, VXCSTR url) const;

    const VXPtr<VXSession> m_session;
    VXUINT32 m_status = 0;
    CAVMethod m_method;
    VXCertificatePtr m_signer;
    VXBuffer m_signatureRecord;
    VXBuffer m_directoryDigest;
    /// The digest of the source's directory, whose signature is kept; empty when none is.
    VXBuffer m_keptDigest;
    VXUINT64 m_offset = 0;
    VXUINT32 m_segment = 0;
    VXPtr<ZipEvidenceRecord> m_evidence;
    VXUINT32 m_evidenceResult = VX_S_OK;
    VXDate m_judgedAt;

    mutable std::mutex m_lock; ///< Guards what follows.
    std::map<VXUINT16, VXCertificateStorePtr> m_stores;
    std::map<VXCertificatePtr, VXUINT32> m_certificateStatus;
};
