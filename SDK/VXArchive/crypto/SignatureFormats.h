#pragma once

#include <Arcavel/VXKeyPair.h>

#include <optional>

// OpenSSL makes and takes RSA signatures as one big-endian block, and DSA and ECDSA signatures as DER. Archives and
// messages store them otherwise:
//
//            ZIP                                          OpenPGP
//   RSA      the block, little-endian                     one MPI
//   DSA      r and s, little-endian, 20 or 32 bytes each  two MPIs
//   ECDSA    DER                                          two MPIs

/// OpenSSL's form of a signature in the layout that the VXKeyPair `flags` ask for.
VXBuffer vxFormatSignature(VXKeyPair::PUBLIC_KEY_ALGORITHM algorithm, VXBytes signature, VXUINT32 flags);
/// The reverse, for a key whose RSA blocks have `blockSize` bytes. Nothing for an MPI that cannot be this key's;
/// raises VX_E_CRYPTO_ERROR when two numbers cannot be made out.
std::optional<VXBuffer> vxUnformatSignature(VXKeyPair::PUBLIC_KEY_ALGORITHM algorithm, VXUINT32 blockSize,
                                            VXBytes stored, VXUINT32 flags);

// Converters for r and s. Each gives false, and leaves `out` alone, when its input does not fit. The fixed-width layout
// is CryptoAPI's (little-endian; 20 or 32 bytes a number) or CNG's (big-endian; 32, 48 or 66 bytes).

VXBOOL vxCAPI2DER_DSA(VXBytes signature, VXBuffer& out, VXBOOL littleEndian);
VXBOOL vxDER2CAPI_DSA(VXBytes der, VXBuffer& out, VXBOOL littleEndian);
VXBOOL vxPGP2DER_DSA(VXBytes signature, VXBuffer& out);
VXBOOL vxDER2PGP_DSA(VXBytes der, VXBuffer& out);
/// Big-endian, with CNG's widths when `wide` and otherwise with CryptoAPI's.
VXBOOL vxPGP2CNG_DSA(VXBytes signature, VXBuffer& out, VXBOOL wide);
VXBOOL vxCNG2PGP_DSA(VXBytes signature, VXBuffer& out);

/// `bytes` in the opposite order.
VXBuffer vxReverse(VXBytes bytes);
