#pragma once

// What the stored forms of all option objects share (see docs/formats.md). Every fault raises VX_E_INVALID_PARAMETER.

#include <Arcavel/ByteReader.h>
#include <Arcavel/ByteWriter.h>
#include <Arcavel/VXPersistMemory.h>

/// A reader over the block given to `load`, which must not be empty.
ByteReader vxOpenBlob(const void* data, VXUINT32 size);

/// Copies a finished blob into the block given to `save`, which must hold it all, and returns its size.
VXUINT32 vxDeliverBlob(const VXBuffer& blob, void* data, VXUINT32 size);

/// A text is its size in bytes (16 bits) and that much UTF-16. An empty one is read as unset.
VXString vxReadBlobText(ByteReader& reader);
void vxWriteBlobText(ByteWriter& writer, VXCSTR text);

/// Lets `object` load itself from the unread bytes, and passes over what it took.
void vxReadNestedBlob(ByteReader& reader, VXPersistMemory& object, VXUINT32 flags);
void vxWriteNestedBlob(ByteWriter& writer, const VXPersistMemory& object, VXUINT32 flags);
