/*
 * Raises VX_E_GENERAL for whatever archive type is asked for, unless a strong definition replaces
 * it.
 */
#include <Arcavel/VXArchiveFactory.h>

[[gnu::weak]] VXExtractArchiveFilePtr vxOpenArchiveFile(VXSession*, VXArchiveContext*, VXCSTR, VX_ARCHIVE_TYPE,
                                                        VXArchiveOptions*)
{
    vxRaise(VX_E_GENERAL, "archive readers are not part of this build");
}
