#pragma once

#include <Arcavel/VXExtractArchive.h>

/// The arguments that the operations of `VXExtractArchiveFile` share. Only `reader` is required.
struct ExtractRequest {
    VXArchiveContext* context;
    VXExtractArchive* reader;
    VXCSTR destination;
    VXArchiveFolder* folder;
    VXItemOptions* options;
    VXItemFilter* filter;
    VXUINT32 flags;
};

/// Which items of a set, or without one of the whole archive, are wanted; see `VXArchiveItemSet::forEach`.
struct ExtractSelection {
    VXArchiveItemSet* set;
    VXUINT32 type;
    VXUINT32 excludeMask;
    VXUINT32 depth;
};

/// @name The three operations of `VXExtractArchiveFile`
/// @{
VXUINT32 vxExtractItem(const ExtractRequest& request, VXArchiveItem* item);
VXUINT32 vxExtractPattern(ExtractRequest request, VXCSTR pattern);
VXUINT32 vxExtractItemSet(ExtractRequest request, const ExtractSelection& selection);
/// @}
