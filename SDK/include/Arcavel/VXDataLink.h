#pragma once

#include <Arcavel/VXStream.h>

class VXArchiveContext;
class VXArchiveFolder;
class VXArchiveItem;
class VXCreateArchive;
class VXItemOptions;

/// Also the first byte of a saved link.
enum VX_DATA_LINK_TYPE : VXUINT32 {
    VX_DATA_LINK_ARCHIVE = 0, ///< An item of an open archive.
    VX_DATA_LINK_FILE = 1,
    VX_DATA_LINK_MONIKER = 2, ///< An item of an archive file, both by name.
    VX_DATA_LINK_STREAM = 3,
};

/// Says where the data of an item that is not yet saved come from. Immutable.
class VXDataLink : public VXInterface<VXDataLink, VX_IID_DATA_LINK> {
public:
    /// Describes the source for messages, and returns `name`.
    virtual VXString& getName(VXString& name) const = 0;
    virtual VX_DATA_LINK_TYPE getType() const = 0;
    /// `flags` are `VX_EXTRACT_STREAM_*` bits. A stream link hands out its one stream, which can be read only once.
    virtual VXStreamPtr getStream(VXArchiveContext* context, VXUINT32 flags) = 0;
    /// Writes the data as an item of `writer` and stores that item, or null, through `item`. A failure is the result,
    /// unless `vxIsCriticalCreateError` holds for it: then it is raised.
    virtual VXUINT32 processLink(VXArchiveContext* context, VXCreateArchive* writer, VXStat& stat,
                                 VXArchiveFolder* folder, VXItemOptions* options, VXArchiveItem** item) = 0;
};

/// A link to an item of an archive.
class VXDataLink2 : public VXInterface<VXDataLink2, VX_IID_DATA_LINK2, VXDataLink> {
public:
    virtual void getArchiveName(VXString& name) const = 0;
};

using VXDataLinkPtr = VXPtr<VXDataLink>;

VXDataLinkPtr vxCreateDataLinkStream(VXStream* stream);
VXDataLinkPtr vxCreateDataLinkFile(VXCSTR fileName);
/// A null `itemName` stands for the archive's first item.
VXDataLinkPtr vxCreateDataLinkMoniker(VXCSTR archiveFile, VXCSTR itemName);

/// Returns the number of bytes written or, without `data`, needed; 0 for archive and stream links, which have no
/// saved form.
VXUINT32 vxSaveDataLink(VXDataLink* link, void* data, VXUINT32 size);
/// Returns the number of bytes consumed.
VXUINT32 vxLoadDataLink(VXDataLinkPtr& link, const void* data, VXUINT32 size);
