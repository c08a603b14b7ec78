#pragma once

#include <Arcavel/VXCertificate.h>
#include <Arcavel/VXDate.h>

/// The public-key algorithm numbers of OpenPGP (RFC 4880, 9.1) that the engine has.
enum VX_PGP_KEY_ALGORITHM : VXBYTE {
    VX_PGP_KEY_RSA = 1,
    VX_PGP_KEY_RSA_ENCRYPT_ONLY = 2,
    VX_PGP_KEY_RSA_SIGN_ONLY = 3,
    VX_PGP_KEY_ELGAMAL = 16,
    VX_PGP_KEY_DSA = 17,
};

inline constexpr VXUINT32 VX_PGP_KEY_ID_SIZE = 8;

/// The usable keys of a key ring or key block, binary or armoured: each primary key, followed by its subkeys as
/// certificates of their own. `fileName`, which may be null, is for passphrase prompts. Does not call the session.
VXCertificateList vxReadOpenPGPKeys(VXSession* session, VXBytes data, VXCSTR fileName);

/// An RSA key that is to pass as an OpenPGP key.
struct VXOpenPGPKeyFields {
    VX_PGP_KEY_ALGORITHM algorithm;
    VXBytes modulus; ///< Big-endian, as is the exponent.
    VXBytes exponent;
    VXBOOL version4; ///< Otherwise version 3, the only one whose key packet holds the expiry.
    VXDate created;
    VXDate expires;
    VXCSTR userId;
};

/// The certificate that consists of that key's packet and its user id, without any signature.
VXCertificatePtr vxCreateOpenPGPKey(VXSession* session, const VXOpenPGPKeyFields& fields);
