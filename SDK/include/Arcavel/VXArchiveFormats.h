#pragma once

// What each format supplies to the engine. Only the engine calls these: everyone else goes through VXArchiveFactory.h.
// Readers and writers are returned as constructed; the engine initialises them.

#include <Arcavel/VXArchiveFolder.h>
#include <Arcavel/VXStream.h>

#include <optional>
#include <string_view>

class CreateArchive;
class ExtractArchive;
class VXArchiveContext;

using CreateArchivePtr = VXPtr<CreateArchive>;
using ExtractArchivePtr = VXPtr<ExtractArchive>;

/// @name Readers, for each of the types that share one
/// @{
ExtractArchivePtr vxCreateZipReader(VXSession* session, VX_ARCHIVE_TYPE type);
ExtractArchivePtr vxCreateZipLocalReader(VXSession* session, VX_ARCHIVE_TYPE type);
ExtractArchivePtr vxCreateTarReader(VXSession* session, VX_ARCHIVE_TYPE type);
ExtractArchivePtr vxCreateGZipReader(VXSession* session, VX_ARCHIVE_TYPE type);
ExtractArchivePtr vxCreateBZip2Reader(VXSession* session, VX_ARCHIVE_TYPE type);
ExtractArchivePtr vxCreateUUReader(VXSession* session, VX_ARCHIVE_TYPE type);
ExtractArchivePtr vxCreateBinHexReader(VXSession* session, VX_ARCHIVE_TYPE type);
ExtractArchivePtr vxCreateLZWReader(VXSession* session, VX_ARCHIVE_TYPE type);
ExtractArchivePtr vxCreateRarReader(VXSession* session, VX_ARCHIVE_TYPE type);
ExtractArchivePtr vxCreateArjReader(VXSession* session, VX_ARCHIVE_TYPE type);
ExtractArchivePtr vxCreateLhaReader(VXSession* session, VX_ARCHIVE_TYPE type);
ExtractArchivePtr vxCreateSevenZipReader(VXSession* session, VX_ARCHIVE_TYPE type);
ExtractArchivePtr vxCreatePGPReader(VXSession* session, VX_ARCHIVE_TYPE type);
/// The content of an opened OpenPGP message as the source of a tar reader, or nothing when the message holds another
/// file. Only what the message's own checks allow is handed out of it.
VXStreamPtr vxOpenTarInMessage(ExtractArchive* message, VXArchiveContext* context);
/// @}

/// Whether `line` holds the note that BinHex 4.0 writers put before the encoded data, in any of its wordings.
bool vxIsBinHexMarkerLine(std::string_view line);

/// @name Writers
/// `flags` are the archive flags that the writer will be initialised with; `VX_ARCHIVE_FLAG_MULTITHREADED` chooses
/// between the two ZIP writers.
/// @{
CreateArchivePtr vxCreateZipWriter(VX_ARCHIVE_TYPE type, VXUINT32 flags);
CreateArchivePtr vxCreateTarWriter(VX_ARCHIVE_TYPE type, VXUINT32 flags);
CreateArchivePtr vxCreateGZipWriter(VX_ARCHIVE_TYPE type, VXUINT32 flags);
CreateArchivePtr vxCreateBZip2Writer(VX_ARCHIVE_TYPE type, VXUINT32 flags);
CreateArchivePtr vxCreateUUWriter(VX_ARCHIVE_TYPE type, VXUINT32 flags);
CreateArchivePtr vxCreatePGPWriter(VX_ARCHIVE_TYPE type, VXUINT32 flags);
/// @}

/// @name The data inside a compressed file, as the source of another reader
/// The stream goes on through further members and checks each. Empty when `file` does not begin as the format does.
/// @{
VXStreamPtr vxOpenGZipContent(VXSession* session, VXStream* file);
VXStreamPtr vxOpenBZip2Content(VXSession* session, VXStream* file);
/// @}

/// @name The stream over the volumes of an archive that may have several
/// The context may be null.
/// @{
VXStreamPtr vxOpenArjVolumes(VXArchiveContext* context, VXCSTR fileName, VXUINT64 segmentSize);
VXStreamPtr vxOpenLhaVolumes(VXArchiveContext* context, VXCSTR fileName, VXUINT64 segmentSize);
/// `fileName` ends in ".001".
VXStreamPtr vxOpenSevenZipVolumes(VXArchiveContext* context, VXCSTR fileName);
/// @}

/// @name The mode of a split or spanned ZIP stream
/// @{
inline constexpr VXUINT16 VX_ZIP_VOLUMES_CREATE = 0x01;
inline constexpr VXUINT16 VX_ZIP_VOLUMES_SFX = 0x02;      ///< A stub precedes the first segment.
inline constexpr VXUINT16 VX_ZIP_VOLUMES_SPANNED = 0x04;  ///< The segments are removable volumes.
inline constexpr VXUINT16 VX_ZIP_VOLUMES_REPLACE = 0x08;  ///< A new split set replaces an older one when complete.
inline constexpr VXUINT16 VX_ZIP_VOLUMES_USE_STAT = 0x10; ///< The segments get the status record.
inline constexpr VXUINT16 VX_ZIP_VOLUMES_NO_SHARE = 0x80;
/// @}

/// What the stream over the segments of a ZIP archive offers beyond being a `MultiStream`.
class VXZipVolumes : public VXInterface<VXZipVolumes, VX_IID_ZIP_VOLUMES> {
public:
    /// Closes the stream and deletes every segment written so far.
    virtual VXUINT32 deleteFiles() = 0;
    /// Whom to ask for volumes, and on whose behalf. Nulls let go of both.
    virtual void setContext(VXArchiveContext* context, VXArchiveRootFolder* archive) = 0;
};

/// The flags of the `MultiStream` that is returned keep the bits of `mode`. `stat`, `archive` and `options` may be
/// null.
VXStreamPtr vxCreateZipVolumes(VXArchiveContext* context, VXCSTR fileName, const VXStat* stat, VXUINT64 segmentSize,
                               VXUINT16 mode, VXArchiveRootFolder* archive, VXArchiveOptions* options);

/// What the end record of a ZIP archive says.
struct VXZipEndSummary {
    VXUINT16 versionToExtract = 0;
    VXUINT32 segment = 0;
    VX_ENCRYPT_METHOD encryptMethod{}; ///< Of the central directory.
    VXUINT32 keyLength = 0;
    VXUINT32 encryptFlags = 0;
    bool tooNew = false; ///< The version needed is newer than any that is read.
};

/// Looks for the end record of a ZIP archive. Unless it is to be parsed, the summary only says that there is one.
std::optional<VXZipEndSummary> vxProbeZipEnd(VXStream* stream, VXBOOL parse);

/// How many bytes `vxIsTarHeader` looks at: one tar header block.
inline constexpr VXUINT32 VX_TAR_HEADER_SIZE = 512;
/// Whether `bytes` begin with a tar header whose checksum is right.
VXBOOL vxIsTarHeader(VXBytes bytes);
