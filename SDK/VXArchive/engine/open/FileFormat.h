#pragma once

#include <Arcavel/VXArchiveFormats.h>

#include <string>

/// Recognises the format of an archive by its content. The checks that the extension suggests come first.
class FileFormat {
public:
    /// With `parseZipEnd`, the end record of a ZIP archive is read and not just found.
    FileFormat(VXStream* stream, bool parseZipEnd) : m_stream(stream), m_parseZipEnd(parseZipEnd) {}

    /// `VX_ARCHIVE_TYPE_UNKNOWN` when no check matches or one fails. `fileName` may be null.
    VX_ARCHIVE_TYPE getFormat(VXCSTR fileName) noexcept;
    /// Set when the end record of a ZIP archive was found.
    const std::optional<VXZipEndSummary>& getZipEnd() const { return m_zipEnd; }

    static VX_ARCHIVE_TYPE getFormatByExtension(VXCSTR fileName);

private:
    using Check = VX_ARCHIVE_TYPE (FileFormat::*)();

    Check firstCheckFor(VXCSTR fileName) const;
    VX_ARCHIVE_TYPE checkHeader();
    VX_ARCHIVE_TYPE checkDiscImage();
    VX_ARCHIVE_TYPE checkZip();
    VX_ARCHIVE_TYPE checkEncoding();
    VX_ARCHIVE_TYPE checkCab();
    VX_ARCHIVE_TYPE checkPGP();

    bool holdsOnlyZeroBlocks();
    std::string_view header();
    std::string readAt(VXUINT32 offset, VXUINT32 size);

    VXStream* m_stream;
    bool m_parseZipEnd;
    VX_ARCHIVE_TYPE m_typeOfName = VX_ARCHIVE_TYPE_UNKNOWN;
    std::optional<std::string> m_header;
    std::optional<VXZipEndSummary> m_zipEnd;
};
