/*
 * Signs a message while it is being written: each named signer is resolved to a key with a secret,
 * announced by a one-pass packet, and given a signature packet after the data. The calls must come
 * in the order begin, signedData, end. begin starts the digests, the stream from signedData fills
 * them and end closes them, so the signer must outlive that stream. Type and time are fixed once
 * in begin and shared by all signatures.
 */
#include "pgp/PGPSigner.h"

#include "pgp/PGPCipher.h"
#include "pgp/PGPPacket.h"

#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXDate.h>
#include <Arcavel/VXKeyPair.h>
#include <Arcavel/VXSession.h>
#include <Arcavel/VXSignatureList.h>

#include <algorithm>

namespace {

/// The key of `named` that signs and whose secret the user has: itself, or a subkey of the same primary key.
VXCertificatePtr signingKeyOf(VXSession* session, VXCertificate& named)
{
    VX_RAISE_IF(named.getType() != VX_CERT_TYPE_OPENPGP, VX_E_CRYPTO_IMPORT_KEY, "the signer has no OpenPGP key");
    if (named.isSigningKey() && named.hasPrivateKey())
        return VXCertificatePtr(&named);
    const VXCertificateStorePtr secretKeys = session->createStore(VX_STORE_MY | VX_STORE_OPENPGP, nullptr);
    const VXCertificateList keys =
        secretKeys ? secretKeys->getCertificates(VX_CERTS_OPENPGP_SIGNERS) : VXCertificateList();
    const VXBuffer primary = named.blob(VX_CERT_PRIMARY_KEY_ID);
    VXCertificatePtr found;
    // Subkeys belong together when they share the primary key id. The first match is kept unless
    // the named key itself turns up later in the list.
    for (const VXCertificatePtr& key : keys) {
        if (!key->hasPrivateKey() || key->blob(VX_CERT_PRIMARY_KEY_ID) != primary)
            continue;
        // The very key that was named comes before its siblings.
        if (!found || key->blob(VX_CERT_KEY_ID) == named.blob(VX_CERT_KEY_ID))
            found = key;
    }
    VX_RAISE_IF(!found, VX_E_CRYPTO_IMPORT_KEY, "the signer has no secret key that signs");
    return found;
}

void writeSubpacket(ByteWriter& area, VXBYTE type, VXBytes data)
{
    // The length counts the type byte with the data: a time of four bytes gives 5, a key id of
    // eight gives 9. OpenPGP allows this one-byte form up to 191.
    area.u8(static_cast<VXBYTE>(1 + data.size())).u8(type).bytes(data);
}

} // namespace

PGPSigner::PGPSigner(VXSession* session, const VXSignatureList& list) : m_session(session)
{
    for (VXUINT32 index = 0; index < list.getSignatureCount(); ++index) {
        VXUINT16 hashAlg = VX_HASH_ALG_NONE;
        const VXCertificatePtr named = list.getSignature(index, &hashAlg, nullptr);
        if (!named)
            continue;
        Signer signer{signingKeyOf(session, *named)};
        VXKeyPair& keyPair = signer.key->getKeyPair();
        // A DSA key asks for a digest as long as its subgroup.
        signer.hashAlg =
            VXKeyPair::adjustAlgorithm(&keyPair, hashAlg == VX_HASH_ALG_NONE ? VXUINT16{VX_HASH_ALG_SHA1} : hashAlg);
        // The number is not kept, as begin and signatureOf ask for it again. Asking here lets a
        // refusal come before any packet is written.
        vxPGPHashNumber(signer.hashAlg);
        keyPair.getPrivateKey(session, nullptr);
        m_signers.push_back(std::move(signer));
    }
}

void PGPSigner::begin(VXStream& packets, bool text)
{
    m_type = text ? PGP_SIGNATURE_TEXT : PGP_SIGNATURE_BINARY;
    // The packet holds 32 bits: a negative time becomes 0, and one that is too large stays at the
    // maximum instead of wrapping.
    m_time = static_cast<VXUINT32>(std::clamp<VXINT64>(VXDate::currentTime().getStdTime(), 0, VXUINT32_MAX));
    for (size_t index = 0; index < m_signers.size(); ++index) {
        Signer& signer = m_signers[index];
        VXKeyPair& keyPair = signer.key->getKeyPair();
        PGPOnePass onePass;
        onePass.type = m_type;
        onePass.hash = vxPGPHashNumber(signer.hashAlg);
        onePass.publicAlgorithm = keyPair.getPublicAlgorithmPGP();
        std::ranges::copy(keyPair.getKeyIdPGP().first(onePass.keyId.size()), onePass.keyId.begin());
        // With three signers the first two packets say false and the third true, which tells a
        // reader that the data come next.
        onePass.last = index + 1 == m_signers.size();
        vxWritePGPPacket(packets, PGP_TAG_ONE_PASS_SIGNATURE, onePass.encode().bytes());
        signer.digest.emplace(vxCreatePGPHash(m_session, onePass.hash), text);
    }
}

namespace {

/// Hashes what is written on its way to the literal data. A text is stored as it is signed, with CR LF: readers
/// need not know how it was hashed.
class SigningStream final : public PGPPassStream {
public:
    SigningStream(VXStream* literal, std::vector<PGPSignedDigest*> digests, bool text)
        : PGPPassStream(literal, false), m_digests(std::move(digests)), m_text(text)
    {}

    VXUINT32 write(const void* data, VXUINT32 size) override
    {
        VXBytes bytes = vxBytes(data, size);
        if (m_text) {
            m_canonical.clear();
            for (const VXBYTE byte : bytes) {
                // A lone LF gains a CR, while an existing CR LF stays as it is. m_afterCR outlives
                // the call, so a pair split between two writes is not given a second CR.
                if (byte == '\n' && !m_afterCR)
                    m_canonical.push_back('\r');
                m_canonical.push_back(byte);
                m_afterCR = byte == '\r';
            }
            bytes = m_canonical;
        }
        // Digests and literal data get the very same bytes, after the conversion.
        for (PGPSignedDigest* digest : m_digests)
            digest->add(bytes);
        vxWriteFully(&inner(), bytes.data(), static_cast<VXUINT32>(bytes.size()));
        // Counts the caller's bytes, not the stored ones: "a\n" is stored as three bytes but moves
        // the position by two.
        m_position += size;
        return size;
    }
    /// The literal data are closed by the writer, after their last piece.
    void flush() override {}
    // Lets go of the literal stream without closing it.
    void close() override { m_pStream.release(); }

private:
    const std::vector<PGPSignedDigest*> m_digests;
    const bool m_text;
    bool m_afterCR = false;
    std::vector<VXBYTE> m_canonical;
};

} // namespace

VXStreamPtr PGPSigner::signedData(VXStream* literal)
{
    std::vector<PGPSignedDigest*> digests;
    // The stream keeps pointers into m_signers, and the digests exist only after begin.
    for (Signer& signer : m_signers)
        digests.push_back(&*signer.digest);
    return vxMake<SigningStream>(literal, std::move(digests), m_type == PGP_SIGNATURE_TEXT);
}

void PGPSigner::end(VXStream& packets)
{
    // The signatures close the one-pass packets from the inside out.
    for (auto signer = m_signers.rbegin(); signer != m_signers.rend(); ++signer)
        vxWritePGPPacket(packets, PGP_TAG_SIGNATURE, signatureOf(*signer).bytes());
}

VXBuffer PGPSigner::signatureOf(Signer& signer) const
{
    VXKeyPair& keyPair = signer.key->getKeyPair();
    VXBuffer hashed;
    ByteWriter area(hashed);
    VXBuffer time;
    ByteWriter(time).u32be(m_time);
    writeSubpacket(area, PGP_SUBPACKET_CREATION_TIME, time.bytes());
    // The issuer is signed too, so that nobody can make the signature name another key.
    writeSubpacket(area, PGP_SUBPACKET_ISSUER, keyPair.getKeyIdPGP());

    VXBuffer body;
    ByteWriter packet(body);
    packet.u8(PGPSignaturePacket::kVersion)
        .u8(m_type)
        .u8(keyPair.getPublicAlgorithmPGP())
        .u8(vxPGPHashNumber(signer.hashAlg));
    // The signed area holds 6 bytes for the time and 10 for an eight-byte key id, so its size is
    // written as 16.
    packet.u16be(static_cast<VXUINT16>(hashed.size())).bytes(hashed.bytes());
    // Must happen while `body` ends with the signed subpackets, for the trailer covers just that
    // part. What is appended below is not signed.
    const VXBuffer digest = signer.digest->finish(vxPGPSignatureTrailer(body.bytes()).bytes());

    VXBuffer numbers;
    VX_RAISE_IF(!keyPair.signHash(m_session, &signer.digest->hash(), numbers, VXKeyPair::IMPORT_EXPORT_PGP),
                VX_E_CRYPTO_ERROR);
    // The zero is the size of the unsigned subpacket area, which stays empty.
    packet.u16be(0).bytes(digest.bytes().first(PGPSignaturePacket::kDigestStartSize)).bytes(numbers.bytes());
    return body;
}

std::vector<VXSignerInformation> PGPSigner::signers() const
{
    std::vector<VXSignerInformation> signers;
    for (const Signer& signer : m_signers)
        signers.push_back({signer.key, signer.hashAlg, VX_S_OK});
    return signers;
}
