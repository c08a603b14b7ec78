/*
 * Converts the signature-method record between its bytes and its fields, and makes and checks the
 * signature in it. The certificate ID is a nested block with sizes of its own, handled by two
 * helpers that `load` and `save` call. `sign` fills a record from a digest and a certificate; a
 * reader looks the certificate up with `findSigner` and passes it to `verify`.
 */
#include "zip/records/CAVMethod.h"

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXCertificateStore.h>
#include <Arcavel/VXHash.h>
#include <Arcavel/VXKeyPair.h>

namespace {

constexpr VXBYTE kLatestVersion = 2;

CertificateID loadCertificateID(ByteReader fields)
{
    // Both size fields are passed over; the lengths before issuer and serial delimit the data.
    fields.skip(2 * sizeof(VXUINT32));
    CertificateID id;
    id.issuer = VXBuffer(fields.bytes(fields.u32le()));
    id.serial = VXBuffer(fields.bytes(fields.u32le()));
    return id;
}

VXBuffer saveCertificateID(const CertificateID& id)
{
    // Counts the second size field and the two lengths. An issuer of 20 bytes and a serial of 4
    // give 12 + 20 + 4 = 36, written twice, in a block of 40 bytes.
    const VXUINT32 sizeAfterFirstField = 3 * sizeof(VXUINT32) + id.issuer.size() + id.serial.size();
    VXBuffer bytes;
    ByteWriter out(bytes);
    out.u32le(sizeAfterFirstField).u32le(sizeAfterFirstField);
    out.u32le(id.issuer.size()).bytes(id.issuer).u32le(id.serial.size()).bytes(id.serial);
    return bytes;
}

} // namespace

std::optional<CAVMethod> CAVMethod::load(VXBytes record)
{
    ByteReader fields(record);
    CAVMethod method;
    method.version = fields.u8();
    method.status = fields.u8();
    VX_RAISE_IF(method.version == 0 || method.version > kLatestVersion, VX_E_ZIP_SIGNATURE_VERSION);
    method.algID = fields.u16le();
    method.certID = loadCertificateID(fields.sub(fields.u16le()));
    method.signature = VXBuffer(fields.bytes(fields.u16le()));
    return fields.atEnd() ? std::optional(std::move(method)) : std::nullopt;
}

VXBuffer CAVMethod::save() const
{
    const VXBuffer id = saveCertificateID(certID);
    VXBuffer record;
    ByteWriter out(record);
    out.u8(version).u8(status).u16le(algID);
    out.u16le(id.size()).bytes(id).u16le(signature.size()).bytes(signature);
    // Also catches a part too long for its 16-bit length, since such a part alone makes the record
    // larger than this.
    VX_RAISE_IF(record.size() > VXUINT16_MAX, VX_E_ZIP_EXTRA_TOO_LARGE);
    return record;
}

CAVMethod CAVMethod::sign(VXSession* session, VXCertificate& signer, VXHash& digest)
{
    const VXAlg* algorithm = nullptr;
    // `algorithm` is read only once the lookup has succeeded, as it may still be null otherwise.
    const bool isApproved =
        vxIsAlgorithmValid(digest.getAlgorithmID(), &algorithm) && (algorithm->flags & VX_ALG_FLAG_FIPS_SIGN);
    VX_RAISE_IF(vxIsFIPS() && !isApproved, VX_E_CRYPTO_NOT_FIPS);

    CAVMethod method;
    method.algID = digest.getAlgorithmID();
    method.certID = signer.getCertificateID();
    VX_RAISE_IF(!signer.getKeyPair().signHash(session, &digest, method.signature), VX_E_CRYPTO_ERROR);
    return method;
}

bool CAVMethod::verify(VXSession* session, VXCertificate& signer, VXHash& digest) const
{
    try {
        // A digest of another algorithm is refused before the key is used.
        return digest.getAlgorithmID() == algID && signer.getKeyPair().verifyHash(session, &digest, signature);
    } catch (const VXException& failure) {
        // A signature that has not even the right shape is just another wrong one.
        if (failure.getStatus() == VX_E_CRYPTO_NOT_FIPS)
            throw;
        return false;
    }
}

VXCertificatePtr CAVMethod::findSigner(const VXCertificateStore* store) const
{
    // An empty field would match every certificate.
    if (!store || certID.serial.isEmpty())
        return nullptr;
    return store->findByID(certID.issuer, certID.serial);
}
