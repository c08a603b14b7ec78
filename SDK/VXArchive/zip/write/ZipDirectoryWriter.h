#pragma once

#include "engine/ArchiveProgress.h"
#include "streams/HashStream.h"
#include "zip/records/ZipCentralDirEnd.h"
#include "zip/records/ZipCentralExtraData.h"
#include "zip/security/ZipEncryptor.h"

#include <Arcavel/VXCompressStream.h>

class ZipCreateArchive;
class ZipOutput;

/// Ends an archive: writes the central directory, compressed, encrypted and signed as the archive's options ask, and
/// the end records.
class ZipDirectoryWriter {
public:
    /// The context may be null. `extraData` goes only into a compressed or encrypted directory.
    ZipDirectoryWriter(ZipCreateArchive& writer, VXArchiveContext* context, const ZipCentralExtraData& extraData,
                       VXUINT64 entryCount);
    ~ZipDirectoryWriter();

    /// Returns the end records as they were written. The comment of an encrypted directory may be changed.
    const ZipCentralDirEnd& write(VXString& comment);

private:
    bool isCoded() const { return m_cipher || m_compressor; }
    VXStream* openCoding(VXString& comment);
    void closeCoding();
    VXBuffer saveCertificates() const;
    void writeArchiveExtraData(VXBytes signer, VXBytes certificates);

    void writeCentralHeaders(VXBytes signer, VXBytes certificates);
    VXBuffer digestOfHeaders(VXBytes signer, VXBytes certificates, VXUINT16 hashAlg);
    void writeCentralHeader(ZipArchiveItem& entry);
    void placeHeader(ZipArchiveItem& entry, VXUINT32 size);
    void flushHeaders();

    ZipCreateArchive& m_writer;
    ZipOutput& m_output;
    VXArchiveContext* const m_context;
    const ZipCentralExtraData& m_extraData;
    const VXUINT64 m_entryCount;

    ZipEncryption m_encryption;
    VXStreamPtr m_cipher;
    VXCompressStreamPtr m_compressor;
    HashStreamPtr m_directory; ///< Takes the directory's plain bytes.
    VXUINT64 m_size = 0;       ///< Of those bytes, with the headers that are still collected.
    VXBuffer m_headers;
    ZipArchiveItem::HeaderInfo m_layout;
    VXUINT32 m_lastSegment = 0;
    ZipCentralDirEnd m_end;
};
