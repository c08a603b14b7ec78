#pragma once

#include <Arcavel/VXObject.h>

class VXCertificate;

/// @name Authentication methods: what is to be, or has been, signed
/// @{
inline constexpr VXUINT16 VX_AUTH_AUTHENTICITY = 0x1;   ///< An authenticity record.
inline constexpr VXUINT16 VX_AUTH_SIGN_ITEM = 0x2;      ///< The item, by the signers of its options.
inline constexpr VXUINT16 VX_AUTH_SIGN_DIRECTORY = 0x4; ///< The central directory.
inline constexpr VXUINT16 VX_AUTH_SIGN_ALL =
    0x8; ///< The directory and every file, by one signer, as a time-stamp needs.
inline constexpr VXUINT16 VX_AUTH_BLANK_SIGNATURE = 0x80; ///< Signature bytes are left zero.
/// @}

/// The status of a signature that has been asked for, but is not yet in a saved archive.
inline constexpr VXUINT16 VX_SIGNATURE_PENDING = 0x4;

/// The signers of an item or an archive.
class VXSignatureList : public VXInterface<VXSignatureList, VX_IID_SIGNATURE_LIST> {
public:
    /// Adds a signer, unless that certificate already signs with `hashAlg`, and returns the number of signers.
    /// `hash` is the finished digest for lists that sign at once; options sign when the archive is written, and ignore
    /// it.
    virtual VXUINT32 addSignature(VXCertificate* certificate, VXUINT16 hashAlg, const VXBYTE* hash,
                                  VXUINT32 hashSize) = 0;
    virtual VXUINT32 getSignatureCount() const = 0;
    /// `hashAlg` and `status` may be null.
    virtual VXPtr<VXCertificate> getSignature(VXUINT32 index, VXUINT16* hashAlg, VXUINT16* status) const = 0;
    virtual void removeSignature(VXUINT32 index) = 0;
    virtual void clearSignatureList() = 0;
};
