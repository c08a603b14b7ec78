/*
 * Stands in for the readers, writers and content openers of the Unix formats with definitions that
 * raise VX_E_ARCHIVE_INVALID_TYPE. Each is weak, so a strong definition of the same function
 * elsewhere in the link replaces it without a clash. That needs an identical signature: one that
 * differs is another overload and leaves the weak one in place. The bodies have no return
 * statement and rely on vxRaise not coming back.
 */
#include "engine/CreateArchive.h"
#include "engine/ExtractArchive.h"

[[gnu::weak]] ExtractArchivePtr vxCreateTarReader(VXSession*, VX_ARCHIVE_TYPE)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

[[gnu::weak]] CreateArchivePtr vxCreateTarWriter(VX_ARCHIVE_TYPE, VXUINT32)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

[[gnu::weak]] ExtractArchivePtr vxCreateGZipReader(VXSession*, VX_ARCHIVE_TYPE)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

[[gnu::weak]] CreateArchivePtr vxCreateGZipWriter(VX_ARCHIVE_TYPE, VXUINT32)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

[[gnu::weak]] ExtractArchivePtr vxCreateBZip2Reader(VXSession*, VX_ARCHIVE_TYPE)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

[[gnu::weak]] CreateArchivePtr vxCreateBZip2Writer(VX_ARCHIVE_TYPE, VXUINT32)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

[[gnu::weak]] ExtractArchivePtr vxCreateUUReader(VXSession*, VX_ARCHIVE_TYPE)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

[[gnu::weak]] CreateArchivePtr vxCreateUUWriter(VX_ARCHIVE_TYPE, VXUINT32)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

[[gnu::weak]] VXStreamPtr vxOpenGZipContent(VXSession*, VXStream*)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

[[gnu::weak]] VXStreamPtr vxOpenBZip2Content(VXSession*, VXStream*)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

// Raises instead of answering false, so code that probes a header must expect an exception here.
[[gnu::weak]] VXBOOL vxIsTarHeader(VXBytes)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}
