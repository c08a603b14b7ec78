#pragma once

#include "formats/readonly/ReadOnlyItem.h"

struct SevenZipEntry;

/// An entry of a 7z archive or of a disc image.
class SevenZipArchiveItem final : public ReadOnlyItem {
public:
    explicit SevenZipArchiveItem(const SevenZipEntry& entry);

    VXCSTR getEncryptMethodName(VXString& out, VXUINT32) const override { return (out = m_encryptMethodName).c_str(); }

private:
    VXString m_encryptMethodName;
};
