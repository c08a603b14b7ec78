#pragma once

#include <Arcavel/VXCertificateStore.h>

// A contingency key is a recipient that a policy adds to every encrypted archive. It must be a strong RSA key.

/// @name What speaks against a certificate as a contingency key
/// @{
inline constexpr VXUINT32 VX_CONTINGENCY_NOT_RSA = 0x01;
inline constexpr VXUINT32 VX_CONTINGENCY_TOO_SHORT = 0x02;
inline constexpr VXUINT32 VX_CONTINGENCY_IS_CA = 0x04;
inline constexpr VXUINT32 VX_CONTINGENCY_UNREADABLE = 0x08;
inline constexpr VXUINT32 VX_CONTINGENCY_CANNOT_ENCRYPT = 0x10;
/// @}

VXUINT32 vxCertIsValidContingencyKeyAlg(VXCSTR name, VXUINT32 bits);
/// Also gives the name of the key's algorithm and its length, as far as they were read.
VXUINT32 vxCertIsValidContingencyKey(const VXCertificate* certificate, VXString& name, VXUINT32& bits);

/// The certificates of a store, sorted by their fitness.
struct VXContingencyKeys {
    struct Group {
        VXUINT32 count = 0;
        VXCertificateStorePtr store; ///< Made for the first member, unless the caller brings one.
    };

    Group accepted;
    Group setAside; ///< Authorities and keys that cannot encrypt, which come along with real recipients.
    Group rejected;
};

/// True when at least one certificate is accepted and none is rejected. `store` and `result` may be null.
VXBOOL vxCertStoreEvaluateContingencyKey(VXSession* session, const VXCertificateStore* store,
                                         VXContingencyKeys* result = nullptr);
/// The same for encoded certificates.
VXBOOL vxCertStoreEvaluateContingencyKeyData(VXSession* session, VXBytes data, VXContingencyKeys* result = nullptr);
