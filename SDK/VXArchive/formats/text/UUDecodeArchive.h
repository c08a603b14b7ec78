#pragma once

#include "engine/single/SingleFileReader.h"
#include "formats/text/UUFormat.h"

/// Reads the file that a text holds after its begin line: uuencoded, XXencoded or, whichever was expected, in Base64
/// when the line says "begin-base64".
class UUDecodeArchive final : public SingleFileReader {
public:
    explicit UUDecodeArchive(VX_ENCODE_TYPE encoding) : m_encoding(encoding) {}

    VX_ARCHIVE_TYPE getArchiveType() const override { return vxArchiveTypeOfEncoding(m_encoding); }

private:
    VXUINT32 readItem(VXArchiveContext* context, VXStream* archive, VXPtr<BaseArchiveItem>& item) override;
    VXStreamPtr openData(VXStream* archive) override;
    VXUINT64 measure(VXArchiveContext* context, VXArchiveItem* item, VXStream* data);

    VX_ENCODE_TYPE m_encoding;
    VXStreamPtr m_unreadData; ///< Of a sequential archive, whose lines are read ahead with the begin line.
};
