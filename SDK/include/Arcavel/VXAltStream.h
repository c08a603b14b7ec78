#pragma once

#include <Arcavel/VXObject.h>

class VXArchiveContext;
class VXArchiveItem;
class VXArchiveRootFolder;
class VXCreateArchive;
class VXExtractArchive;
class VXItemOptions;
class VXStream;

/// Further data that some file systems attach to a file. ZIP stores each as an item chained to the file's own.
enum VX_ALT_STREAM_TYPE : VXUINT32 {
    VX_ALT_STREAM_NONE = 0,
    VX_ALT_STREAM_NTFS_STREAM = 1, ///< The only kind that has a name.
    VX_ALT_STREAM_NTFS_ACL = 2,
    VX_ALT_STREAM_MAC_RESOURCE_FORK = 3,
};

/// The face of an item that can have, or be, an alternate stream.
class VXAltStreamChain : public VXInterface<VXAltStreamChain, VX_IID_ALT_STREAM_CHAIN> {
public:
    virtual VX_ALT_STREAM_TYPE getAltStreamType() const = 0;
    /// The first stream of a file, the next one of a stream, null at the end. Carries no new reference.
    virtual VXArchiveItem* getNextAltStream() const = 0;
};

/// The face of an archive writer that can store alternate streams.
class VXCreateArchiveAltStream : public VXInterface<VXCreateArchiveAltStream, VX_IID_CREATE_ARCHIVE_ALT_STREAM> {
public:
    /// Stores `data` as a stream of `parent`. Returns the new item, or null.
    virtual VXArchiveItem* addItemAltStream(VXArchiveContext* context, VXArchiveItem* parent, VXCSTR name,
                                            VX_ALT_STREAM_TYPE kind, VXStream* data, VXItemOptions* options,
                                            VXUINT32 flags) = 0;
    /// Copies a stream of another archive to `parent`. Returns the new item, or null.
    virtual VXArchiveItem* addExistingItemAltStream(VXArchiveContext* context, VXExtractArchive* source,
                                                    VXArchiveItem* sourceStream, VXArchiveItem* parent, VXCSTR name,
                                                    VX_ALT_STREAM_TYPE kind, VXItemOptions* options,
                                                    VXUINT32 flags) = 0;
};

/// Builds the pseudo path under which a stream is stored and shown, such as "a.txt@@NTFS@STREAM@notes",
/// and returns the text of `out`.
VXCSTR vxAltStreamMakeName(VXString& out, VXCSTR parentName, VX_ALT_STREAM_TYPE kind, VXCSTR altName);

/// Splits a pseudo path. For an ordinary name it returns false and leaves the results alone.
bool vxAltStreamParseName(VXCSTR name, VXString& parentName, VX_ALT_STREAM_TYPE& kind, VXString& altName);

/// Adds the streams of a file on disk to `item` and returns their number. UNIX files have none.
VXUINT32 vxAltStreamAddFile(VXArchiveContext* context, VXCreateArchive* target, VXArchiveItem* item, VXCSTR fileName,
                            VXItemOptions* options, VXUINT32 flags, VXArchiveRootFolder* root, VXArchiveItem* parent);

/// Copies the streams of `sourceItem` to `targetItem` and returns their number: 0 if `target` cannot store any.
VXUINT32 vxAltStreamAddExisting(VXArchiveContext* context, VXCreateArchive* target, VXArchiveItem* targetItem,
                                VXExtractArchive* source, VXArchiveItem* sourceItem, VXItemOptions* options);
