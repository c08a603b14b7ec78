/*
 * A weak fallback for the ZIP writer, replaced by a strong definition.
 */
#include "engine/CreateArchive.h"
#include "engine/ExtractArchive.h"

[[gnu::weak]] CreateArchivePtr vxCreateZipWriter(VX_ARCHIVE_TYPE, VXUINT32)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "writing ZIP is not part of this build");
}
