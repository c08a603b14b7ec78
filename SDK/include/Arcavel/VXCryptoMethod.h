#pragma once

#include <Arcavel/VXCryptoAlg.h>

/// A cipher of ZIP strong encryption together with its master key and with the recipients who can recover that key.
class VXCryptoMethod : public VXInterface<VXCryptoMethod, VX_IID_CRYPTO_METHOD> {
public:
    /// Empty until the method has been initialised or loaded.
    virtual VXCryptoAlgPtr getAlgorithm() const = 0;
    /// `VX_ENCRYPT_FLAG_*` bits.
    virtual VXUINT32 getFlags() const = 0;
    virtual VXUINT16 versionToExtract() const = 0;
};
using VXCryptoMethodPtr = VXPtr<VXCryptoMethod>;

VXCryptoMethodPtr vxCreateCryptoMethod(VXSession* session);

/// How the entries of a ZIP archive are encrypted, summed up.
class VXCryptInfo : public VXInterface<VXCryptInfo, VX_IID_CRYPT_INFO> {
public:
    static constexpr VXUINT32 STATE_MIXED = 0x01; ///< The encrypted entries do not share one method.
    static constexpr VXUINT32 STATE_FNE = 0x02;   ///< The directory, and so the names, are encrypted.
    static constexpr VXUINT32 STATE_RECIPIENT_INFO = 0x80;

    /// The directory's method, or else the first entry's. `keyLength` (in bits) and `flags` may be null.
    virtual VX_ENCRYPT_METHOD getEncryptMethod(VXUINT32* keyLength, VXUINT32* flags) const = 0;
    virtual VXUINT32 getInfoState() const = 0;
};
