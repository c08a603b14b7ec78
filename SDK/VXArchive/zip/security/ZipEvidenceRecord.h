#pragma once

#include "zip/security/TimestampToken.h"

#include <Arcavel/VXZip.h>

class ArchiveProgress;

/// An RFC 4998 evidence record of one chain: a time-stamp over a group of digests, and any number of later ones, each
/// over the one before. What cannot be read or had raises `VX_E_ZIP_TIMESTAMP`.
class ZipEvidenceRecord final : public VXZipEvidenceRecord {
public:
    static VXPtr<ZipEvidenceRecord> create(VXSession* session, VXCSTR url, VXUINT16 hashAlg,
                                           std::vector<VXBuffer> digests);
    static VXPtr<ZipEvidenceRecord> load(VXSession* session, VXBytes der);
    /// A copy with one more time-stamp.
    VXPtr<ZipEvidenceRecord> renewed(VXSession* session, VXCSTR url) const;
    VXBuffer save() const;

    VXUINT32 getTimestampCount() const override { return m_stamps.size(); }

    /// Checks that the chain leads back to `digests`, and judges each authority as of the next time-stamp, the last one
    /// as of `date` or, when that is empty, now. Returns `VX_S_OK`, `VX_E_ZIP_TIMESTAMP` or `VX_E_ZIP_EVIDENCE_TIME`.
    VXUINT32 verify(VXUINT16 hashAlg, std::vector<VXBuffer> digests, VXDate date);
    /// The time of the first time-stamp if `verify` found every authority trustworthy, else the empty date.
    VXDate getProvedDate() const;
    void report(const ArchiveProgress& progress) const;

    static VXBuffer digestOf(VXUINT16 hashAlg, VXBytes data);

private:
    struct Stamp {
        TimestampToken token;
        VXUINT32 authorityStatus = VX_CERT_STATUS_UNTRUSTED;
    };

    /// What the time-stamp of that index has to cover.
    VXBuffer imprintOf(std::size_t index) const;
    void addStamp(VXSession* session, VXCSTR url);

    VXUINT16 m_hashAlg = 0;
    std::vector<VXBuffer> m_digests; ///< In ascending order.
    std::vector<Stamp> m_stamps;
};
