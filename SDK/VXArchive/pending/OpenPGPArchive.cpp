/*
 * Weak reader and writer factories for OpenPGP messages; both raise VX_E_ARCHIVE_INVALID_TYPE, and
 * each can be replaced by itself.
 */
#include "engine/CreateArchive.h"
#include "engine/ExtractArchive.h"

[[gnu::weak]] ExtractArchivePtr vxCreatePGPReader(VXSession*, VX_ARCHIVE_TYPE)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "OpenPGP messages are not part of this build");
}

[[gnu::weak]] CreateArchivePtr vxCreatePGPWriter(VX_ARCHIVE_TYPE, VXUINT32)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "OpenPGP messages are not part of this build");
}
