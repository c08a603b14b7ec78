#pragma once

#include <Arcavel/VXArchiveFormats.h>

#include <algorithm>

/// What the engine knows of one archive type. An operation that the format lacks is null.
struct ArchiveFormat {
    VX_ARCHIVE_TYPE type;
    ExtractArchivePtr (*createReader)(VXSession* session, VX_ARCHIVE_TYPE type);
    CreateArchivePtr (*createWriter)(VX_ARCHIVE_TYPE type, VXUINT32 flags);
    /// What a file that is no such archive is refused with.
    VXUINT32 invalidStatus = VX_E_ARCHIVE_INVALID_FORMAT;
    /// For the formats that another archive can be read from.
    VXStreamPtr (*openContent)(VXSession* session, VXStream* file) = nullptr;
    /// For the formats with volumes of their own. Empty when the file is to be read alone.
    VXStreamPtr (*openVolumes)(VXArchiveContext* context, VXCSTR fileName, VXUINT64 segmentSize) = nullptr;
};

/// The formats of this program. The table is the only reference to their code, and is alone in its file: a program
/// that needs fewer formats defines this function itself, and the others stay out of it.
std::span<const ArchiveFormat> vxGetArchiveFormats();

/// A type that is not in the table gives a format without operations.
inline ArchiveFormat vxFindArchiveFormat(VX_ARCHIVE_TYPE type)
{
    const auto formats = vxGetArchiveFormats();
    const auto found = std::ranges::find(formats, type, &ArchiveFormat::type);
    return found != formats.end() ? *found : ArchiveFormat{type, nullptr, nullptr};
}
