#pragma once

// The door to archives of every format. Contexts, options and status records may be null.

#include <Arcavel/VXCreateArchive.h>
#include <Arcavel/VXFileWipe.h>

/// `VX_ARCHIVE_TYPE_UNKNOWN` detects the format first. The result is empty when the gzip wrapper of a tar is no gzip.
VXExtractArchiveFilePtr vxOpenArchiveFile(VXSession* session, VXArchiveContext* context, VXCSTR fileName,
                                          VX_ARCHIVE_TYPE type, VXArchiveOptions* options);
VXExtractArchivePtr vxOpenArchiveStream(VXSession* session, VXArchiveContext* context, VXStream* stream,
                                        VX_ARCHIVE_TYPE type, VXArchiveOptions* options);

/// Starts a new archive in a file, which `stat` gives its mode, owner and dates. `flags` are `VX_ARCHIVE_FLAG_*` bits;
/// with `VX_ARCHIVE_FLAG_TEMP_FILE` an existing file stays as it is until the writer has been saved.
VXCreateArchiveFilePtr vxCreateArchiveFileEx(VXSession* session, VXArchiveContext* context, VXCSTR fileName,
                                             VX_ARCHIVE_TYPE type, const VXStat* stat, VXArchiveOptions* options,
                                             VXUINT32 flags);
VXCreateArchiveFilePtr vxCreateArchiveFile(VXSession* session, VXArchiveContext* context, VXCSTR fileName,
                                           VX_ARCHIVE_TYPE type, const VXStat* stat, VXArchiveOptions* options);
/// Starts a new archive in a stream, which is closed when the writer is saved.
VXCreateArchivePtr vxCreateArchiveStreamEx(VXSession* session, VXArchiveContext* context, VXStream* stream,
                                           VX_ARCHIVE_TYPE type, VXArchiveOptions* options, VXUINT32 flags);
VXCreateArchivePtr vxCreateArchiveStream(VXSession* session, VXArchiveContext* context, VXStream* stream,
                                         VX_ARCHIVE_TYPE type, VXArchiveOptions* options);

/// @name What detection tells about a ZIP archive
/// @{
inline constexpr VXUINT32 VX_DETECT_VERSION_MASK = 0xFFFF; ///< The version needed to extract.
inline constexpr VXUINT32 VX_DETECT_VERSION_TOO_NEW = 0x10000;
inline constexpr VXUINT32 VX_DETECT_MULTI_SEGMENT = 0x20000;
inline constexpr VXUINT32 VX_DETECT_DIRECTORY_ENCRYPTED = 0x40000;
/// @}

/// Finds the format from the name and the content; either may be null, and `stream` is left anywhere. Never raises: a
/// file that cannot be opened has the type of its extension. The other results need `flags`, and each may be null.
VX_ARCHIVE_TYPE vxDetectArchiveFileEx2(VXSession* session, VXCSTR fileName, VXStream* stream, VXUINT32* flags,
                                       VX_ENCRYPT_METHOD* encryptMethod, VXUINT32* keyLength, VXUINT32* encryptFlags);
VX_ARCHIVE_TYPE vxDetectArchiveFileEx(VXSession* session, VXCSTR fileName, VXStream* stream, VXUINT32* flags);
VX_ARCHIVE_TYPE vxDetectArchiveFile(VXSession* session, VXCSTR fileName, VXStream* stream);
/// From the extension alone.
VX_ARCHIVE_TYPE vxDetectArchiveFileExt(VXCSTR fileName);
/// From the first bytes of an archive that is read as it comes, without its name or its end; `isWhole` when they are
/// all that there is. Gzip and BZIP2 data that expand to a tar are told as such, and the local headers of a ZIP archive
/// make one. Bzip2 expands nothing before a whole block, up to 900 kB, is there. Never raises.
VX_ARCHIVE_TYPE vxDetectArchiveStart(VXSession* session, VXBytes start, bool isWhole);

/// Puts the finished file `tempName` in the place of `archiveName`, in one step that a crash cannot split, and wipes
/// the old content afterwards if asked. Across file systems the file is copied, and the copy gets `stat`, or else the
/// temporary file's own status. Returns true. Raises `VX_E_FILE_CANNOT_DELETE` when the old archive cannot be replaced,
/// and what stopped the copy when that fails, naming the archive (a full disk there); both files are then as they
/// were, and the temporary file is the caller's to remove.
VXBOOL vxReplaceArchiveFile(VXArchiveContext* context, VXArchiveRootFolder* archive, VXCSTR archiveName,
                            VXCSTR tempName, const VXStat* stat, VX_FILE_WIPE fileWipe, VXUINT32 flags = 0);
