#pragma once

#include "streams/HashStream.h"
#include "zip/records/ZipArchiveItem.h"

#include <Arcavel/VXSecurityInformation.h>

class ZipDS;

/// Hashes the data of one entry as they are written, and then gives the entry its CRC, its text flag and its
/// signatures. Entries may be hashed and signed on several threads, each with an object of its own.
class ZipItemSigner {
public:
    /// Returns the stream that the entry's plain data must pass, in either direction; `stream` may be null.
    /// It computes the CRC and one digest for each signer that the archive's or else the item's options name.
    HashStreamPtr setupHash(VXArchiveRootFolder& archive, VXStream* stream, VXItemOptions& options);

    /// Call once after the data, never for a folder. A signer who fails is reported and passed over; without a context
    /// the failure is raised. When every file has to be signed and this one was not, raises
    /// `VX_E_ZIP_MISSING_SIGNATURES`, after which the archive is to be aborted. A signer who has already signed the
    /// entry with that algorithm does not sign again.
    void saveHash(VXArchiveContext* context, VXArchiveRootFolder& archive, ZipDS& signatures, ZipArchiveItem& item);

private:
    VXUINT32 signHash(VXArchiveContext* context, VXArchiveRootFolder& archive, ZipDS& signatures, ZipArchiveItem& item);

    HashStreamPtr m_hashStream;
    std::vector<VXSignerInformation> m_signers;
    bool m_blankSignatures = false;
};
