/*
 * Weak factories for formats that are only read, which all raise VX_E_ARCHIVE_INVALID_TYPE. A
 * strong definition takes the place of one only if its name and parameter types are the same; with
 * other parameters it would be an overload, and callers would still get the exception.
 */
#include "engine/CreateArchive.h"
#include "engine/ExtractArchive.h"

[[gnu::weak]] ExtractArchivePtr vxCreateBinHexReader(VXSession*, VX_ARCHIVE_TYPE)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

[[gnu::weak]] ExtractArchivePtr vxCreateLZWReader(VXSession*, VX_ARCHIVE_TYPE)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

[[gnu::weak]] ExtractArchivePtr vxCreateRarReader(VXSession*, VX_ARCHIVE_TYPE)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

// Replaced independently of `vxOpenArjVolumes`, so linking in one of the two leaves the other
// raising.
[[gnu::weak]] ExtractArchivePtr vxCreateArjReader(VXSession*, VX_ARCHIVE_TYPE)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

[[gnu::weak]] ExtractArchivePtr vxCreateLhaReader(VXSession*, VX_ARCHIVE_TYPE)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

[[gnu::weak]] ExtractArchivePtr vxCreateSevenZipReader(VXSession*, VX_ARCHIVE_TYPE)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

// Raises before the context or the path is used, so no volume is opened.
[[gnu::weak]] VXStreamPtr vxOpenArjVolumes(VXArchiveContext*, VXCSTR, VXUINT64)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

[[gnu::weak]] VXStreamPtr vxOpenLhaVolumes(VXArchiveContext*, VXCSTR, VXUINT64)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}

[[gnu::weak]] VXStreamPtr vxOpenSevenZipVolumes(VXArchiveContext*, VXCSTR)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "this format is not part of this build");
}
