#pragma once

#include "crypto/PublicKeyOpenSSL.h"

// Key objects from the numbers of an OpenPGP key packet: MPIs in the packet's order, after which bytes are ignored.
//
// An algorithm that is no VX_PGP_KEY_ALGORITHM, and too few bytes, are invalid parameters. Numbers that make no key,
// such as an RSA modulus that does not fill its bytes, raise VX_E_CRYPTO_IMPORT_KEY.

VXKeyPair::PublicPrivateKeyPtr vxCreatePublicKeyOpenSSL_PGP(VXBYTE algorithm, VXBytes publicNumbers);
VXKeyPair::PublicPrivateKeyPtr vxCreatePublicPrivateKeyOpenSSL_PGP(VXBYTE algorithm, VXBytes publicNumbers,
                                                                   VXBytes secretNumbers);

/// An RSA key as `vxCreatePublicKey` takes it.
VXPtr<PublicKeyOpenSSL> vxCreatePublicKeyOpenSSL(VXBytes key);
/// The RSA key with this big-endian modulus and exponent.
VXPtr<PublicKeyOpenSSL> vxCreatePublicKeyRSA(VXBytes modulus, VXBytes exponent);
