#pragma once

#include <Arcavel/VXBuffer.h>
#include <Arcavel/VXObject.h>

class VXSession;

/// Hash algorithms. The checksums need no session; from `VX_HASH_ALG_MD5` up they are digests of its crypto provider.
enum VX_HASH_ALG : VXUINT16 {
    VX_HASH_ALG_NONE = 0,
    VX_HASH_ALG_CRC32 = 1,
    VX_HASH_ALG_ZIPAV = 2, ///< The check value of a ZIP entry with an authenticity record.
    VX_HASH_ALG_CRC16_LHA = 3,
    VX_HASH_ALG_CRC24 = 4,
    VX_HASH_ALG_ADLER32 = 5,
    VX_HASH_ALG_MD5 = 0x8003,
    VX_HASH_ALG_SHA1 = 0x8004,
    VX_HASH_ALG_SHA256 = 0x800C,
    VX_HASH_ALG_SHA384 = 0x800D,
    VX_HASH_ALG_SHA512 = 0x800E,
    VX_HASH_ALG_SHA224 = 0x810C,
};

/// A checksum, message digest or message authentication code. One thread feeds it at a time.
class VXHash : public VXInterface<VXHash, VX_IID_HASH> {
public:
    virtual VXUINT16 getAlgorithmID() const = 0;
    /// Adds bytes to the running value.
    virtual void calculate(const void* data, VXUINT32 length) = 0;
    /// Replaces the content of `value`. A checksum comes most significant byte first, and can be fed further.
    virtual void getHashValue(VXBuffer& value) = 0;
    /// Adopts a value in the form that `getHashValue` gives; one of the wrong length is an invalid parameter.
    virtual void setHashValue(const void* value, VXUINT32 length) = 0;
    virtual void reset() = 0;
};

using VXHashPtr = VXPtr<VXHash>;

/// A new hash object for a `VX_HASH_ALG`. `session` may be null for the checksums. The result is empty when the
/// session has no crypto provider.
VXHashPtr vxCreateHash(VXSession* session, VXUINT32 algorithm);

/// The hash behind `VX_HASH_ALG_ZIPAV`, which the ZIP layer supplies.
VXHashPtr vxCreateZipAVHash();
