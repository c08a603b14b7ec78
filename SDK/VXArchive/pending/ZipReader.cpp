/*
 * Weak fallbacks for reading ZIP, which raise VX_E_ARCHIVE_INVALID_TYPE and give way to strong
 * definitions at link time.
 */
#include "engine/CreateArchive.h"
#include "engine/ExtractArchive.h"

[[gnu::weak]] ExtractArchivePtr vxCreateZipReader(VXSession*, VX_ARCHIVE_TYPE)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "reading ZIP is not part of this build");
}

[[gnu::weak]] ExtractArchivePtr vxCreateZipLocalReader(VXSession*, VX_ARCHIVE_TYPE)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "reading ZIP is not part of this build");
}

// A replacement must repeat this parameter list exactly, or calls keep resolving to this one.
[[gnu::weak]] VXStreamPtr vxCreateZipVolumes(VXArchiveContext*, VXCSTR, const VXStat*, VXUINT64, VXUINT16,
                                             VXArchiveRootFolder*, VXArchiveOptions*)
{
    vxRaise(VX_E_ARCHIVE_INVALID_TYPE, "reading ZIP is not part of this build");
}
