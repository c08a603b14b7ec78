#pragma once

#include <Arcavel/VXArchiveFolder.h>
#include <Arcavel/VXStream.h>
#include <Arcavel/VXTextTypes.h>

class VXArchiveContext;
class VXArchiveItemSet;
class VXItemFilter;

/// @name Flags of `extractStream`, `extractToStream` and `extractArchive`
/// @{
inline constexpr VXUINT32 VX_EXTRACT_STREAM_RAW = 0x1; ///< The bytes as they are stored.
inline constexpr VXUINT32 VX_EXTRACT_STREAM_DECRYPT = 0x2;
inline constexpr VXUINT32 VX_EXTRACT_STREAM_EXPAND = 0x4;     ///< Also decrypts.
inline constexpr VXUINT32 VX_EXTRACT_STREAM_VERIFY = 0x8;     ///< With `EXPAND`: copies go through `extractVerify`.
inline constexpr VXUINT32 VX_EXTRACT_STREAM_RESUMABLE = 0x10; ///< Expand with an engine that can be read piecemeal.
inline constexpr VXUINT32 VX_EXTRACT_STREAM_EOL_MASK = 0xF00; ///< The line ends that the target gets.
inline constexpr VXUINT32 VX_EXTRACT_STREAM_PROGRESS = 0x1000;
inline constexpr VXUINT32 VX_EXTRACT_STREAM_CHECKED =
    VX_EXTRACT_STREAM_DECRYPT | VX_EXTRACT_STREAM_EXPAND | VX_EXTRACT_STREAM_VERIFY;
/// @}

constexpr VXUINT32 vxExtractFlagsOfEOL(VX_EOL mode)
{
    return static_cast<VXUINT32>(mode) << 8;
}

constexpr VX_EOL vxEOLOfExtractFlags(VXUINT32 flags)
{
    return static_cast<VX_EOL>((flags & VX_EXTRACT_STREAM_EOL_MASK) >> 8);
}

constexpr bool vxWantsVerify(VXUINT32 flags)
{
    return (flags & VX_EXTRACT_STREAM_EXPAND) && (flags & VX_EXTRACT_STREAM_VERIFY);
}

/// The three calls that `extractArchive` makes for an item. `VX_E_ABORT` as any answer raises that code.
enum VX_EXTRACT_PHASE : VXUINT32 {
    /// `VX_S_OK` takes the item, `VX_E_CANCEL` ends the walk, anything else skips the item and its other phases.
    VX_EXTRACT_PHASE_SELECT = 0,
    /// The callback may set `target`. Any answer but `VX_S_OK` copies nothing and becomes the item's result.
    VX_EXTRACT_PHASE_OPEN = 1,
    /// `result` is the item's outcome. `VX_E_CANCEL` ends the walk.
    VX_EXTRACT_PHASE_DONE = 2,
};

using VXExtractCB = VXUINT32 (*)(VXArchiveContext* context, VXArchiveItem* item, VX_EXTRACT_PHASE phase,
                                 VXStreamPtr& target, VXUINT32 result, void* user);

/// The holds that can be taken on an open archive.
enum VX_EXTRACT_LT : VXUINT32 {
    VX_EXTRACT_LT_COUNTED = 0,
    VX_EXTRACT_LT_STREAM = 1,    ///< The context gets a stream of its own, so that its thread can extract freely.
    VX_EXTRACT_LT_EXCLUSIVE = 2, ///< Refuses further holds. Only editable archives grant it.
};

/// An archive that is open for reading. Contexts may be null unless a hold is taken.
/// Several threads may extract at once when each has a context with a `VX_EXTRACT_LT_STREAM` hold.
class VXExtractArchive : public VXInterface<VXExtractArchive, VX_IID_EXTRACT_ARCHIVE, VXArchiveRootFolder> {
public:
    /// A stream of the item's data, valid until the archive is used for something else; empty when the item has none.
    /// Without an item, and with exactly `VX_EXTRACT_STREAM_RAW`, the stream of the whole archive.
    virtual VXStreamPtr extractStream(VXArchiveContext* context, VXArchiveItem* item, VXUINT32 flags) = 0;
    /// Copies the item's data to `target` and returns the number of bytes written.
    virtual VXUINT64 extractToStream(VXArchiveContext* context, VXArchiveItem* item, VXStream* target,
                                     VXUINT32 flags) = 0;
    /// Copies `source`, which came from `extractStream`, to `target` and checks it on the way. A null `target` only
    /// checks. The target may be closed afterwards. A wrong checksum is reported as `VX_PROGRESS_CHECKSUM`.
    virtual VXUINT64 extractVerify(VXArchiveContext* context, VXArchiveItem* item, VXStream* source,
                                   VXStream* target) = 0;
    /// Offers every item to `callback`, and returns how many were extracted. This is the only way to the items of a
    /// sequential archive.
    virtual VXUINT32 extractArchive(VXArchiveContext* context, VXExtractCB callback, void* user, VXUINT32 flags) = 0;

    /// The self-extractor stub in front of the archive; empty when there is none.
    virtual VXStreamPtr getSfxStream() = 0;

    /// False when the hold is refused, or was not held.
    virtual VXBOOL lock(VXArchiveContext* context, VX_EXTRACT_LT kind) = 0;
    virtual VXBOOL unlock(VXArchiveContext* context, VX_EXTRACT_LT kind) = 0;
    virtual VXUINT32 queryLockCount(VX_EXTRACT_LT kind) = 0;
};

using VXExtractArchivePtr = VXPtr<VXExtractArchive>;

/// @name Flags of the operations that extract to the file system
/// @{
inline constexpr VXUINT32 VX_EXTRACT_KEEP_PATH = 0x1; ///< Else files land in the destination itself.
inline constexpr VXUINT32 VX_EXTRACT_RECURSE = 0x2;
inline constexpr VXUINT32 VX_EXTRACT_NO_FOLDER_PROMPT = 0x4;
inline constexpr VXUINT32 VX_EXTRACT_TEST = 0x10;          ///< Check the data and touch nothing.
inline constexpr VXUINT32 VX_EXTRACT_ALT_STREAMS = 0x40;   ///< Write alternate streams as side files.
inline constexpr VXUINT32 VX_EXTRACT_PROMPT_DENIED = 0x80; ///< Offer to replace a target that cannot be written.
/// The bits from here up are handed to the reader as further `VX_EXTRACT_STREAM_*` flags.
inline constexpr unsigned VX_EXTRACT_STREAM_FLAGS_SHIFT = 16;
/// @}

/// An open archive that also extracts to the file system.
///
/// `destination` is a folder, the current one when null or empty. Stored paths count from `folder`, by default the
/// root. No name or link in the archive makes these operations create or change anything outside the destination.
/// They return the number of files and folders produced. An item that fails is reported to the context and passed
/// over; only the codes of `vxIsCriticalExtractError` are raised.
class VXExtractArchiveFile : public VXInterface<VXExtractArchiveFile, VX_IID_EXTRACT_ARCHIVE_FILE, VXExtractArchive> {
public:
    virtual VXUINT32 extractFile(VXArchiveContext* context, VXArchiveItem* item, VXCSTR destination,
                                 VXArchiveFolder* folder, VXItemOptions* options, VXItemFilter* filter,
                                 VXUINT32 flags) = 0;
    /// A null pattern takes everything. A `filter` gains the pattern as an include pattern.
    virtual VXUINT32 extractFilePattern(VXArchiveContext* context, VXCSTR pattern, VXCSTR destination,
                                        VXArchiveFolder* folder, VXItemOptions* options, VXItemFilter* filter,
                                        VXUINT32 flags) = 0;
    /// A null set takes the whole archive. The last three arguments are those of `VXArchiveItemSet::forEach`.
    virtual VXUINT32 extractFileSet(VXArchiveContext* context, VXArchiveItemSet* set, VXCSTR destination,
                                    VXArchiveFolder* folder, VXItemOptions* options, VXItemFilter* filter,
                                    VXUINT32 flags, VXUINT32 type, VXUINT32 excludeMask, VXUINT32 depth) = 0;
};

using VXExtractArchiveFilePtr = VXPtr<VXExtractArchiveFile>;

/// Whether no further item could succeed after this status: an abort, a full disk or a time-out.
VXBOOL vxIsCriticalExtractError(VXUINT32 status);
