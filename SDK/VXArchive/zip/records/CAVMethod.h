#pragma once

#include <Arcavel/VXCertificate.h>

#include <optional>

/// The signature-method record: who signed with which hash, and the signature itself.
/// The record that announces a directory's signer has no signature bytes.
struct CAVMethod {
    VXBYTE version = 1;
    VXBYTE status = 0; ///< Zero in central headers. Never evidence that the signature is good.
    VXUINT16 algID = 0;
    CertificateID certID;
    VXBuffer signature;

    /// Where `status` lies in the saved form.
    static constexpr VXUINT32 kStatusOffset = 1;

    /// Nothing when bytes are left over. Raises `VX_E_ZIP_SIGNATURE_VERSION` for an unknown version and
    /// `VX_E_INVALID_PARAMETER` for a record that is cut short.
    static std::optional<CAVMethod> load(VXBytes record);
    /// Raises `VX_E_ZIP_EXTRA_TOO_LARGE` when a field outgrows its length.
    VXBuffer save() const;

    /// Signs `digest` with the certificate's private key; raises when that cannot be done.
    static CAVMethod sign(VXSession* session, VXCertificate& signer, VXHash& digest);
    /// Whether `signature` was made over `digest` with that certificate's key.
    bool verify(VXSession* session, VXCertificate& signer, VXHash& digest) const;
    /// The certificate of `store`, which may be null, that the record names.
    VXCertificatePtr findSigner(const VXCertificateStore* store) const;
};
