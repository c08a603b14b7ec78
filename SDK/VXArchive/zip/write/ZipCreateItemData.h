#pragma once

#include "engine/ArchiveProgress.h"
#include "streams/ProgressStream.h"
#include "zip/security/ZipEncryptor.h"

#include <Arcavel/VXExtractArchive.h>
#include <Arcavel/VXItemOptions.h>
#include <Arcavel/VXSession.h>

#include <memory>
#include <optional>

class ZipCreateArchive;
class ZipEntryEncoder;
class ZipEntrySink;

/// Everything that belongs to one entry on its way into the archive. One thread at a time works on it: in the threaded
/// writer first the one that adds the entry, then the output thread.
struct ZipCreateItemData {
    /// The context may be null.
    ZipCreateItemData(ZipCreateArchive* writer, VXArchiveContext* context, VXItemOptions* options);
    ~ZipCreateItemData();

    ArchiveProgress progress() const;
    /// A stream that reports the entry's bytes as they pass to or from `stream`, which may be null.
    ProgressStreamPtr watch(VXStream* stream, VX_PROGRESS kind, VXUINT64 total) const;
    /// Asks for the encryption that applies now. Each attempt to write the data needs its own.
    void setEncryptMethod();
    /// Drops what an unfinished attempt holds, without completing it.
    void dropAttempt();

    const VXPtr<ZipCreateArchive> writer; ///< First, because the other members may refer to it until they go.
    const VXPtr<VXArchiveContext> context;
    const VXPtr<VXItemOptions> options;

    ZipArchiveItemPtr item;           ///< Empty for a virtual folder.
    VXArchiveItem* filed = nullptr;   ///< What stands for the entry in the tree: itself, or a folder's node.
    ZipArchiveItem* parent = nullptr; ///< The entry of which this one is an alternate stream.
    VXExtractArchivePtr sourceArchive;
    ZipArchiveItemPtr sourceItem; ///< Set for a copy.

    bool reported = true;       ///< The listeners hear of the entry as VX_PROGRESS_ADD_ITEM.
    bool writeOnce = false;     ///< Compressed data are kept even if they grew.
    bool wideHeader = false;    ///< A header that precedes its values leaves room for 64-bit sizes.
    bool checkSumKnown = false; ///< The entry has its CRC before the data are written.
    /// Where the entry begins in an output that can be cut back, once any of it has been written.
    std::optional<VXUINT64> start;

    ZipEncryption encryption;
    std::unique_ptr<ZipEntrySink> sink; ///< Empty for an entry without data.
    std::unique_ptr<ZipEntryEncoder> encoder;
};

using ZipCreateItemDataPtr = std::unique_ptr<ZipCreateItemData>;
