/*
 * Builds, extends, stores and checks a chain of time-stamps over a sorted group of digests.
 * Creating and renewing both end in addStamp, which requests a token over what imprintOf yields:
 * the digest group for the first stamp, the previous token's bytes for a later one. Loading only
 * reads the chain back, so verify has to run on a loaded record before getProvedDate or report can
 * give a judgement of its authorities.
 */
#include "zip/security/ZipEvidenceRecord.h"

#include "engine/ArchiveProgress.h"
#include "zip/security/Der.h"

#include <Arcavel/VXCryptoProvider.h>
#include <Arcavel/VXHash.h>

#include <algorithm>
#include <cwchar>

namespace {

constexpr VXBYTE kVersion[] = {1};
constexpr VXBYTE kReducedHashTreeTag = DER_CONTEXT + 2;

/// What may be unknown about an authority without spoiling its word.
constexpr VXUINT32 kTolerated = VX_CERT_STATUS_REVOCATION_DOUBTS | VX_CERT_STATUS_NOT_TIME_NESTED;

// The digests are hashed as one concatenation, so a fixed order makes the imprint independent of
// the order in which the caller lists them. Duplicates are kept.
std::vector<VXBuffer> sorted(std::vector<VXBuffer> digests)
{
    std::ranges::sort(digests, std::ranges::lexicographical_compare);
    return digests;
}

void skipOptionalFields(DerReader& fields, VXBYTE beforeTag)
{
    // Fields are expected in ascending tag order, each at most once. With beforeTag at DER_CONTEXT
    // + 2, tags +0 and +1 are passed over if present and the reader stops before +2.
    for (VXBYTE tag = DER_CONTEXT; tag < beforeTag; ++tag) {
        if (fields.startsWith(tag))
            fields.enter(tag);
    }
}

VXString timeText(VXDate time)
{
    std::tm fields{};
    VXCHAR text[64] = {};
    // A time that cannot be converted leaves the buffer zeroed, so the text is empty.
    if (time.getGmtTm(&fields))
        std::wcsftime(text, std::size(text), L"%Y-%m-%d %H:%M:%S", &fields);
    return text;
}

/// An authority speaks for the time of its token only if it was one at that time; its word is relied on until `until`
/// (empty for now). A token that it could not give proves no time.
VXUINT32 statusOfAuthority(const TimestampToken& token, VXDate until)
{
    constexpr VXUINT32 kOutOfTime = VX_CERT_STATUS_EXPIRED | VX_CERT_STATUS_NOT_YET_VALID;
    // Only the validity period counts at the token's own time; every other doubt comes from the
    // second check.
    const VXUINT32 then = token.authority->checkEx(&token.time, token.certificates) & kOutOfTime;
    const VXUINT32 later = token.authority->checkEx(until.isEmpty() ? nullptr : &until, token.certificates);
    // What has ended is said, rather than what had not yet begun.
    const bool ended = (then & kOutOfTime) == VX_CERT_STATUS_EXPIRED || (later & kOutOfTime) == VX_CERT_STATUS_EXPIRED;
    // A token dated before the authority's period and relied on after its end yields not-yet-valid
    // and then expired; only expired is kept, which is the flag verify looks for.
    return (then | later) & ~(ended ? VX_CERT_STATUS_NOT_YET_VALID : 0);
}

} // namespace

VXPtr<ZipEvidenceRecord> ZipEvidenceRecord::create(VXSession* session, VXCSTR url, VXUINT16 hashAlg,
                                                   std::vector<VXBuffer> digests)
{
    const auto record = vxMake<ZipEvidenceRecord>();
    record->m_hashAlg = hashAlg;
    record->m_digests = sorted(std::move(digests));
    // The algorithm and the sorted digests must be in place by now, because the first imprint is
    // computed from them.
    record->addStamp(session, url);
    return record;
}

VXPtr<ZipEvidenceRecord> ZipEvidenceRecord::renewed(VXSession* session, VXCSTR url) const
{
    const auto record = vxMake<ZipEvidenceRecord>(*this);
    record->addStamp(session, url);
    return record;
}

void ZipEvidenceRecord::addStamp(VXSession* session, VXCSTR url)
{
    // The current count is the index of the stamp about to be added: with two stamps present,
    // index 2 covers the token of stamp 1. The stamp is appended only once its token has arrived,
    // so a failed request leaves the chain as it was.
    TimestampToken token = TimestampToken::request(session, url, m_hashAlg, imprintOf(m_stamps.size()));
    const VXUINT32 status = statusOfAuthority(token, VXDate());
    m_stamps.push_back({std::move(token), status});
}

VXBuffer ZipEvidenceRecord::digestOf(VXUINT16 hashAlg, VXBytes data)
{
    const VXHashPtr hash = vxGetDefaultProvider()->createHash(hashAlg);
    hash->calculate(data.data(), data.size());
    VXBuffer digest;
    hash->getHashValue(digest);
    return digest;
}

VXBuffer ZipEvidenceRecord::imprintOf(std::size_t index) const
{
    // Later stamps cover the complete DER of the token before them, so those bytes must be kept
    // exactly as received.
    if (index > 0)
        return digestOf(m_hashAlg, m_stamps[index - 1].token.der);
    VXBuffer group;
    for (const VXBuffer& digest : m_digests)
        group.appendData(digest);
    return digestOf(m_hashAlg, group);
}

VXBuffer ZipEvidenceRecord::save() const
{
    VXBuffer group;
    for (const VXBuffer& digest : m_digests)
        group.appendData(vxDer(DER_OCTET_STRING, {digest}));
    VXBuffer hashTree = vxDer(kReducedHashTreeTag, {vxDer(DER_SEQUENCE, {group})});

    VXBuffer chain;
    // The exchange hands the hash tree to the first stamp and leaves an empty buffer for the
    // others, which then consist of their token alone.
    for (const Stamp& stamp : m_stamps)
        chain.appendData(vxDer(DER_SEQUENCE, {std::exchange(hashTree, {}), stamp.token.der}));
    return vxDer(DER_SEQUENCE, {vxDer(DER_INTEGER, {kVersion}), vxDer(DER_SEQUENCE, {vxEncodeHashAlgorithm(m_hashAlg)}),
                                vxDer(DER_SEQUENCE, {vxDer(DER_SEQUENCE, {chain})})});
}

VXPtr<ZipEvidenceRecord> ZipEvidenceRecord::load(VXSession* session, VXBytes der)
{
    DerReader fields = DerReader(der, VX_E_ZIP_TIMESTAMP).enter(DER_SEQUENCE);
    VX_RAISE_IF(!std::ranges::equal(fields.content(DER_INTEGER), kVersion), VX_E_ZIP_TIMESTAMP);
    fields.enter(DER_SEQUENCE); // The tokens name their hash algorithm themselves.
    skipOptionalFields(fields, DER_CONTEXT + 2);
    DerReader chains = fields.enter(DER_SEQUENCE);

    const auto record = vxMake<ZipEvidenceRecord>();
    // Only the first chain is read; a second one is refused after the loop.
    for (DerReader chain = chains.enter(DER_SEQUENCE); !chain.atEnd();) {
        DerReader stamp = chain.enter(DER_SEQUENCE);
        skipOptionalFields(stamp, kReducedHashTreeTag);
        // The digests come from the first stamp alone, as save writes them.
        if (record->m_stamps.empty()) {
            for (DerReader group = stamp.enter(kReducedHashTreeTag).enter(DER_SEQUENCE); !group.atEnd();)
                record->m_digests.emplace_back(group.content(DER_OCTET_STRING));
        }
        // The authority status is left at its default, VX_CERT_STATUS_UNTRUSTED, until verify
        // replaces it.
        record->m_stamps.push_back({TimestampToken::parse(session, stamp.element(DER_SEQUENCE))});
    }
    VX_RAISE_IF(record->m_stamps.empty() || !chains.atEnd(), VX_E_ZIP_TIMESTAMP);
    record->m_hashAlg = record->m_stamps.front().token.hashAlg;
    // The stored order is not relied on; verify compares against a sorted list, and imprintOf
    // needs the same order.
    record->m_digests = sorted(std::move(record->m_digests));
    return record;
}

VXUINT32 ZipEvidenceRecord::verify(VXUINT16 hashAlg, std::vector<VXBuffer> digests, VXDate date)
{
    // The order of the caller's digests is irrelevant, but the number of them and any duplicates
    // must match exactly.
    if (hashAlg != m_hashAlg || sorted(std::move(digests)) != m_digests)
        return VX_E_ZIP_TIMESTAMP;

    VXUINT32 result = VX_S_OK;
    for (std::size_t index = 0; index < m_stamps.size(); ++index) {
        // Bound by reference so that the new status is stored in the record for getProvedDate and
        // report.
        auto& [token, authorityStatus] = m_stamps[index];
        if (!token.covers(m_hashAlg, imprintOf(index)))
            return VX_E_ZIP_TIMESTAMP;
        // With three stamps, the first is judged as of the second's time, the second as of the
        // third's, and the third as of date.
        const VXDate reliedOnUntil = index + 1 < m_stamps.size() ? m_stamps[index + 1].token.time : date;
        authorityStatus = statusOfAuthority(token, reliedOnUntil);
        // An expired authority does not end the loop, so the remaining imprints are still checked
        // and can turn the result into VX_E_ZIP_TIMESTAMP. Other doubts show only in the status.
        if (authorityStatus & VX_CERT_STATUS_EXPIRED)
            result = VX_E_ZIP_EVIDENCE_TIME;
    }
    return result;
}

VXDate ZipEvidenceRecord::getProvedDate() const
{
    const auto isTrusted = [](const Stamp& stamp) { return (stamp.authorityStatus & ~kTolerated) == 0; };
    // One doubtful authority anywhere in the chain withholds the date. An empty chain would pass
    // all_of and break front(), but create and load both ensure at least one stamp.
    return std::ranges::all_of(m_stamps, isTrusted) ? m_stamps.front().token.time : VXDate();
}

void ZipEvidenceRecord::report(const ArchiveProgress& progress) const
{
    for (const auto& [token, authorityStatus] : m_stamps) {
        const VXString authority = token.authority->text();
        progress.begin(nullptr, VX_PROGRESS_TIMESTAMP_CHECK, authority, 0);
        progress.result(nullptr, VX_PROGRESS_TIMESTAMP_SIGNATURE, timeText(token.time), VX_S_OK);
        progress.result(nullptr, VX_PROGRESS_TIMESTAMP_SIGNER_STATUS, authority, authorityStatus);
        progress.end(nullptr, VX_PROGRESS_TIMESTAMP_CHECK, authority, VX_S_OK);
    }
}
