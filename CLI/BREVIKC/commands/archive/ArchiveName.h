#pragma once

#include <Arcavel/VXArchiveType.h>
#include <Arcavel/VXString.h>

class ZipOptions;

/// The file that a command works on, and the format that it is expected to have or is to be given.
struct ArchiveName {
    VXString path;
    VX_ARCHIVE_TYPE type = VX_ARCHIVE_TYPE_ZIP;
    /// A pattern as the user gave it, where `path` is the same with an extension added: the files that it matches
    /// and that are archives by their content are taken too.
    VXString pattern;
};

/// Takes the format from the extension of a name that the user has given, or appends the extension of the format.
/// "-", standard input or output, stays as it is.
ArchiveName parseName(const ZipOptions& options, const VXString& name);

/// Whether `path` names an existing file that its content shows to be an archive, whatever its name says.
bool isArchiveFile(const ZipOptions& options, const VXString& path);

/// The extension, without its dot, of a format that can be written; null for any other.
VXCSTR getWrittenExtension(const ZipOptions& options, VX_ARCHIVE_TYPE type);
