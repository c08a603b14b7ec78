#pragma once

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>

// The multiprecision integers (RFC 4880, 3.2) and the cipher numbers (9.2) of OpenPGP. Numbers are big-endian bytes.

/// The bit count in front of an MPI.
inline constexpr VXUINT32 VX_MPI_HEADER_SIZE = 2;

/// The number of significant bits.
VXUINT32 vxCalcMPI(VXBytes number);
VXBytes vxTrimLeadingZeros(VXBytes number);
/// `number` in exactly `size` bytes, which must be enough.
VXBuffer vxPadNumber(VXBytes number, std::size_t size);

/// The bytes that the MPI's bit count claims.
VXBytes vxReadMPI(ByteReader& reader);
void vxWriteMPI(ByteWriter& writer, VXBytes number);

// These raise VX_E_CRYPTO_NO_ALGORITHM for a cipher that OpenPGP or the engine lacks.

/// The identifier of an OpenPGP cipher number.
VXUINT32 vxPGPCrypt2CALG(VXBYTE cipher);
VXBYTE vxCALG2PGPCrypt(VXUINT32 alg);
/// The size of a key in bytes.
VXUINT32 vxGetKeyLen(VXUINT32 alg);
