#pragma once

#include <Arcavel/VXHash.h>
#include <Arcavel/VXStream.h>

/// Feeds every byte that is read or written to its hashes, of which it has at most one for each algorithm.
/// Seeking does not rewind them, and they can still be read after `close`.
class VXHashStream : public VXInterface<VXHashStream, VX_IID_HASH_STREAM, VXStream> {
public:
    /// The value of a 16- or 32-bit checksum as a number; 0 for any other algorithm, and for one that is not listed.
    virtual VXUINT32 getCheckSum(VXUINT16 hashAlg) = 0;
    /// Does nothing when a hash of that algorithm is already listed.
    virtual void addHash(VXHash* hash) = 0;
    /// The listed hash of that algorithm, which is made and added if there is none.
    virtual VXHashPtr createHash(VXUINT16 hashAlg) = 0;
    /// The listed hash of that algorithm, or an empty pointer.
    virtual VXHashPtr getHash(VXUINT16 hashAlg) = 0;
    /// Starts every hash again, and the test of whether the data is text.
    virtual void reset() = 0;
};

/// A hash stream over `stream`, or with a null `stream` a sink that only hashes. It starts with a hash of `hashAlg`
/// unless that is `VX_HASH_ALG_NONE`. `session` is needed only for digests.
VXPtr<VXHashStream> vxCreateHashStream(VXSession* session, VXStream* stream, VXUINT16 hashAlg);
