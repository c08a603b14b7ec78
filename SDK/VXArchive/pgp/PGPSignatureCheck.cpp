/*
 * Gathers the signatures of a message, hashes its literal data while they are read, and then
 * checks each signature against the user's keys. Packets in front of the data become entries
 * through addPacket. The stream from signedData feeds the digests that exist when it is made, so
 * every such packet must have been added by then. finish pairs the signatures behind the data with
 * open one-pass entries, verifies, reports and raises if one is broken. In an entry, `state` says
 * why it cannot be checked and `broken` that it is wrong. The listeners are told at most once,
 * whichever path gets there first.
 */
#include "pgp/PGPSignatureCheck.h"

#include "engine/ArchiveProgress.h"
#include "pgp/PGPCipher.h"

#include <Arcavel/VXKeyPair.h>
#include <Arcavel/VXSession.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

/// Each costs a digest of all the data, and a public-key operation.
constexpr size_t kMaxSignatures = 16;
constexpr VXUINT64 kMaxSignatureSize = 1 << 16;

std::vector<VXBYTE> readSignatureBody(VXStream* packets, const PGPPacketHeader& header)
{
    // A partial or open-ended packet has no total to allocate by. A body of 65536 bytes still
    // passes and one of 65537 raises, before any memory is taken for it.
    VX_RAISE_IF(header.partial || header.toTheEnd || header.length > kMaxSignatureSize, VX_E_ARCHIVE_INVALID_FORMAT,
                "oversized signature packet");
    std::vector<VXBYTE> body(header.length);
    vxReadExactly(packets, body.data(), static_cast<VXUINT32>(body.size()), VX_E_ARCHIVE_INVALID_FORMAT);
    return body;
}

/// The header of a signature or marker packet that `first` begins, or nothing where these bytes begin neither.
std::optional<PGPPacketHeader> signatureHeaderAfter(VXBYTE first, VXStream& packets)
{
    if (!(first & PGP_PACKET_BIT))
        return std::nullopt;
    try {
        const PGPPacketHeader header = vxReadPGPPacketHeaderAfter(first, packets);
        if (header.tag == PGP_TAG_SIGNATURE || header.tag == PGP_TAG_MARKER)
            return header;
    } catch (const VXException& failure) {
        // Only a malformed header means that no packet begins here; a failure of another kind goes
        // on to the caller.
        if (failure.getStatus() != VX_E_ARCHIVE_INVALID_FORMAT)
            throw;
    }
    return std::nullopt;
}

// The other types certify or revoke keys, so a digest of the literal data could not check them.
bool isDataSignature(VXBYTE type)
{
    return type == PGP_SIGNATURE_BINARY || type == PGP_SIGNATURE_TEXT;
}

} // namespace

// One signature as it is pieced together. An entry made from a one-pass packet stays unsealed
// until its signature turns up behind the data; one made from a whole signature packet is sealed
// at once. The reading stream holds the addresses of the digests, so entries live behind pointers
// and do not move when the list grows.
struct PGPSignatureCheck::Entry {
    std::optional<PGPOnePass> onePass;
    std::optional<PGPSignaturePacket> signature;
    /// The signature packet was met, even one that could not be read.
    bool sealed = false;
    // Present only where the version, type and hash were all accepted in addPacket.
    std::optional<PGPSignedDigest> digest;
    /// Why the signature cannot be checked; VX_S_OK while it can.
    VXUINT32 state = VX_S_OK;
    /// It does not verify with the key it names.
    bool broken = false;
    // Set only by a successful verification, together with the status that the key's own check
    // gave.
    VXCertificatePtr signer;
    VXUINT32 signerStatus = 0;

    /// The id that the packets claim.
    std::optional<PGPKeyId> claimedKey() const
    {
        // Once the signature is parsed its own issuer decides, even an empty one; the id of the
        // one-pass packet serves only until then.
        return signature ? signature->issuer : onePass ? std::optional(onePass->keyId) : std::nullopt;
    }
    VXUINT16 hashAlg() const { return digest ? digest->hash().getAlgorithmID() : VXUINT16{VX_HASH_ALG_NONE}; }
};

namespace {

/// Feeds the literal data to the digests of the signatures, as they are read.
class SignedDataStream final : public PGPPassStream {
public:
    SignedDataStream(VXStream* data, std::vector<PGPSignedDigest*> digests)
        : PGPPassStream(data, true), m_digests(std::move(digests))
    {}

    VXUINT32 read(void* buffer, VXUINT32 size) override
    {
        const VXUINT32 read = inner().read(buffer, size);
        // Only the bytes that came are hashed: a request for 4096 that yields 100 adds 100 to each
        // digest.
        for (PGPSignedDigest* digest : m_digests)
            digest->add(vxBytes(buffer, read));
        m_position += read;
        return read;
    }

private:
    const std::vector<PGPSignedDigest*> m_digests;
};

} // namespace

void PGPSignatureCheck::addPacket(VXStream* packets, const PGPPacketHeader& header)
{
    // The body is read even if no entry is made for it, since the next packet begins behind it.
    const std::vector<VXBYTE> body = readSignatureBody(packets, header);
    if (m_entries.size() >= kMaxSignatures)
        return;
    auto entry = std::make_shared<Entry>();
    VXBYTE hash = 0;
    VXBYTE type = 0;
    if (header.tag == PGP_TAG_ONE_PASS_SIGNATURE) {
        entry->onePass = PGPOnePass::parse(body);
        hash = entry->onePass->hash;
        type = entry->onePass->type;
    } else {
        try {
            entry->signature = PGPSignaturePacket::parse(body);
        } catch (const VXException& failure) {
            // An unknown version spoils only this entry, which is still reported. A damaged body
            // fails the message.
            if (failure.getStatus() != VX_E_UNSUPPORTED_VERSION)
                throw;
            entry->state = VX_E_UNSUPPORTED_VERSION;
        }
        entry->sealed = true;
        hash = entry->signature ? entry->signature->hash : 0;
        type = entry->signature ? entry->signature->type : 0;
    }
    // The state is asked first so that an unsupported version keeps its own status. A
    // certification of type 0x10, for example, ends up with VX_E_CRYPTO_NO_ALGORITHM and gets no
    // digest.
    if (entry->state == VX_S_OK && !isDataSignature(type))
        entry->state = VX_E_CRYPTO_NO_ALGORITHM;
    if (entry->state == VX_S_OK) {
        try {
            entry->digest.emplace(vxCreatePGPHash(m_session, hash), type == PGP_SIGNATURE_TEXT);
        } catch (const VXException& failure) {
            if (failure.getStatus() != VX_E_CRYPTO_NO_ALGORITHM)
                throw;
            entry->state = VX_E_CRYPTO_NO_ALGORITHM;
        }
    }
    m_entries.push_back(std::move(entry));
}

VXStreamPtr PGPSignatureCheck::signedData(VXStream* literal, VXStream* packets)
{
    // Set even when there is nothing to hash, for it is also how finish knows that the data were
    // reached and where the trailing signatures are.
    m_packets = packets;
    std::vector<PGPSignedDigest*> digests;
    for (const auto& entry : m_entries) {
        if (entry->digest)
            digests.push_back(&*entry->digest);
    }
    if (digests.empty())
        return literal;
    return vxMake<SignedDataStream>(literal, std::move(digests));
}

void PGPSignatureCheck::finish()
{
    if (m_finished)
        return;
    // Set before anything is read, so that a second call does not read the packets again.
    m_finished = true;
    if (!m_packets) {
        // The data were not reached, as when a message is looked at without its key: nothing was hashed.
        for (const auto& entry : m_entries)
            entry->state = VX_E_CRYPTO_NO_DATA;
        reportIfDue();
        return;
    }
    for (;;) {
        VXBYTE first = 0;
        if (m_packets->read(&first, 1) != 1)
            break;
        // What begins no packet, or none that belongs here, follows the message; the reader of the data tells of it.
        const std::optional<PGPPacketHeader> header = signatureHeaderAfter(first, *m_packets);
        if (!header) {
            // A zero leaves endedOnOtherBytes false, while a byte such as 0x41 makes it true.
            m_otherByte = first;
            break;
        }
        if (header->tag == PGP_TAG_MARKER) {
            // The body of a marker has to be consumed, or its bytes would be taken for the next
            // header.
            vxMake<PGPBodyReader>(m_packets, *header)->skipRest();
            continue;
        }
        addTrailingSignature(readSignatureBody(m_packets, *header));
    }
    // Dropped before the checks that can raise, since the stream is sure to live only as long as
    // the reader of the data.
    m_packets = nullptr;
    // A cut message can end after its data.
    VX_RAISE_IF(std::ranges::any_of(m_entries, [](const auto& entry) { return !entry->sealed; }),
                VX_E_ARCHIVE_INVALID_FORMAT, "a one-pass signature without its signature");

    // All entries are verified before the report, and the report comes before the exception, so
    // that listeners can learn the outcome of each signature even when one of them fails the
    // message.
    for (const auto& entry : m_entries)
        verify(*entry);
    reportIfDue();
    VX_RAISE_IF(std::ranges::any_of(m_entries, [](const auto& entry) { return entry->broken; }), VX_E_ARCHIVE_CHECKSUM,
                "a signature does not verify with the key it names");
}

void PGPSignatureCheck::cutShort()
{
    if (m_reported)
        return;
    // Whatever was read of the signatures, the cut may have been in the data or in them.
    m_packets = nullptr;
    // Without packets, finish takes its branch for data that were not reached and gives each entry
    // VX_E_CRYPTO_NO_DATA, replacing what an earlier run may have found. An entry marked broken
    // stays broken.
    m_finished = false;
    finish();
}

void PGPSignatureCheck::addTrailingSignature(VXBytes body)
{
    // The signatures come in the reverse order of their one-pass packets.
    const auto open = std::ranges::find_if(m_entries.rbegin(), m_entries.rend(),
                                           [](const auto& entry) { return entry->onePass && !entry->sealed; });
    if (open == m_entries.rend()) {
        // Without its one-pass packet the data were not hashed for it.
        if (m_entries.size() < kMaxSignatures) {
            auto entry = std::make_shared<Entry>();
            // Sealed, because finish would otherwise take it for a one-pass packet whose signature
            // is missing.
            entry->sealed = true;
            entry->state = VX_E_CRYPTO_NO_DATA;
            m_entries.push_back(std::move(entry));
        }
        return;
    }
    Entry& entry = **open;
    // Comes before the parsing, so that a signature of an unsupported version counts as met, not
    // as missing.
    entry.sealed = true;
    try {
        entry.signature = PGPSignaturePacket::parse(body);
    } catch (const VXException& failure) {
        if (failure.getStatus() != VX_E_UNSUPPORTED_VERSION)
            throw;
        entry.state = VX_E_UNSUPPORTED_VERSION;
        return;
    }
    // The data were hashed as the one-pass packet said.
    const PGPOnePass& announced = *entry.onePass;
    const PGPSignaturePacket& signature = *entry.signature;
    // A signature that names no issuer differs from any announced id and so is broken too. The
    // same goes for an announced hash of 8 followed by a signature with 10.
    if (signature.hash != announced.hash || signature.type != announced.type ||
        signature.publicAlgorithm != announced.publicAlgorithm || signature.issuer != announced.keyId)
        entry.broken = true;
}

// Leaves one of three results: a signer, the state VX_S_SKIP_NOT_FOUND when no key bears the id,
// or `broken`. Entries that were decided earlier are left as they are.
void PGPSignatureCheck::verify(Entry& entry)
{
    if (entry.broken || entry.state != VX_S_OK)
        return;
    // Signature and digest both exist here: a state of VX_S_OK means that addPacket made the
    // digest, and finish has seen to it that the signature was met.
    const PGPSignaturePacket& signature = *entry.signature;
    if (signature.conflictingIssuers) {
        entry.broken = true;
        return;
    }
    // The trailer must go in before verifyHash below, which works on this same hash object.
    const VXBuffer value = entry.digest->finish(signature.trailer.bytes());
    // Needs no key, so changed data are nearly always found out even when the signer is unknown. A
    // digest that starts with 3A 7F against a stored 3A 80 ends the check here.
    if (!std::ranges::equal(value.bytes().first(signature.digestStart.size()), signature.digestStart)) {
        entry.broken = true;
        return;
    }
    const VXCertificateList keys = signature.issuer ? keysNamed(*signature.issuer) : VXCertificateList();
    if (keys.empty()) {
        entry.state = VX_S_SKIP_NOT_FOUND;
        return;
    }
    // Ids may collide, so any key that bears the id may be the one.
    for (const VXCertificatePtr& key : keys) {
        VXKeyPair& keyPair = key->getKeyPair();
        // A key of another algorithm can share the id; it is passed over, not counted as a failure
        // by itself.
        if (!vxIsSamePGPKeyKind(keyPair.getPublicAlgorithmPGP(), signature.publicAlgorithm))
            continue;
        try {
            if (keyPair.verifyHash(m_session, &entry.digest->hash(), signature.numbers.bytes(),
                                   VXKeyPair::IMPORT_EXPORT_PGP)) {
                entry.signer = key;
                // A key that is not sound does not undo the verification; its status is reported
                // separately.
                entry.signerStatus = key->check();
                return;
            }
        } catch (const VXException& failure) {
            // Numbers that are no signature of this key.
            if (failure.getStatus() == VX_E_OUT_OF_MEMORY || failure.getStatus() == VX_E_ABORT)
                throw;
        }
    }
    // Keys with this id were found, but none of them verified the signature.
    entry.broken = true;
}

VXCertificateList PGPSignatureCheck::keysNamed(const PGPKeyId& keyId)
{
    try {
        // The store is opened on first need and kept for later signatures. If it cannot be opened,
        // the signer counts as unknown and the message does not fail for it; only a lack of memory
        // is passed on.
        if (!m_keys && m_session)
            m_keys = m_session->createStore(VX_STORE_ADDRESSBOOK | VX_STORE_OPENPGP, nullptr);
    } catch (const VXException& failure) {
        if (failure.getStatus() == VX_E_OUT_OF_MEMORY)
            throw;
    }
    if (!m_keys)
        return {};
    const VXCertificateStore::VXSelect criterion{VX_CERT_KEY_ID, static_cast<VXUINT32>(keyId.size()), keyId.data()};
    const VXCertificateIteratorPtr selected = m_keys->select(1, &criterion, VX_CERTS_OPENPGP_SIGNERS);
    VXCertificateList keys;
    // No iterator means no match, which gives an empty list.
    while (selected) {
        VXCertificatePtr key = selected->next();
        if (!key)
            break;
        keys.push_back(std::move(key));
    }
    return keys;
}

std::vector<VXSignerInformation> PGPSignatureCheck::outcomes() const
{
    std::vector<VXSignerInformation> outcomes;
    for (const auto& entry : m_entries) {
        // `broken` outranks the state. The results stand in the order of m_entries, and report
        // relies on that to find the signer status by index.
        const VXUINT32 state = entry->broken ? VX_E_ARCHIVE_CHECKSUM : entry->state;
        // Only a key that verified is named: the id in a packet is anybody's claim.
        outcomes.push_back({state == VX_S_OK ? entry->signer : nullptr, entry->hashAlg(), state});
    }
    return outcomes;
}

void PGPSignatureCheck::reportIfDue()
{
    // Without listeners nothing is marked as told, so a call after setListeners can still deliver
    // the outcome.
    if (!m_finished || !m_listeners.context || m_reported)
        return;
    // Marked before the call, because a listener may raise and must not be told again. The members
    // are emptied as well, and the report works on the local copy.
    m_reported = true;
    const Listeners listeners = std::exchange(m_listeners, {});
    report(listeners);
}

void PGPSignatureCheck::reportIfUnsigned()
{
    // With any entry present the outcome has to wait for the end of the data.
    if (!m_entries.empty() || !m_listeners.context || m_reported)
        return;
    m_reported = true;
    const Listeners listeners = std::exchange(m_listeners, {});
    report(listeners);
}

void PGPSignatureCheck::report(const Listeners& to) const
{
    const ArchiveProgress progress(to.context, to.archive);
    for (const auto& entry : m_entries) {
        const VX_PROGRESS kind = entry->onePass ? VX_PROGRESS_PGP_ONE_PASS_SIGNATURE : VX_PROGRESS_PGP_SIGNATURE;
        const std::optional<PGPKeyId> claimed = entry->claimedKey();
        vxCheckAbort(progress.begin(to.item, kind, nullptr, 0));
        // A signature that names no key is announced with the id 0.
        vxCheckAbort(progress.step(to.item, kind, nullptr, claimed ? vxPGPKeyIdNumber(*claimed) : 0, 0));
    }
    const std::vector<VXSignerInformation> signers = outcomes();
    if (!signers.empty())
        to.context->notifySetObject(to.archive, to.item, VX_PROGRESS_OBJECT_READ, VX_IID_AUTHENTICATION_INFORMATION,
                                    vxCreateAuthenticationInformation(signers));
    for (size_t index = 0; index < signers.size(); ++index) {
        const VXString name = signers[index].certificate ? signers[index].certificate->text() : VXString();
        // Takes in signatures that merely could not be checked, such as one with an unknown key.
        if (signers[index].state != VX_S_OK)
            vxCheckAbort(progress.result(to.item, VX_PROGRESS_SIGNATURE_VALIDITY, name, signers[index].state));
        else if (m_entries[index]->signerStatus != 0)
            vxCheckAbort(progress.result(to.item, VX_PROGRESS_SIGNER_STATUS, name, m_entries[index]->signerStatus));
    }
    if (m_unprotected) {
        const VXUINT32 answer =
            vxCheckAbort(progress.result(to.item, VX_PROGRESS_PGP_UNPROTECTED_DATA, nullptr, VX_E_ARCHIVE_CHECKSUM));
        VX_RAISE_IF(answer != VX_S_OK, answer, "the listeners refused data without a modification code");
    }
    const VXUINT32 answer = vxCheckAbort(progress.begin(to.item, VX_PROGRESS_PGP_LITERAL_DATA, nullptr, 0));
    VX_RAISE_IF(answer != VX_S_OK, answer, "the listeners refused the message");
}
