/*
 * Ties each archive type to the functions that read and write it. Types of one family share their
 * functions, which are passed the type to tell them apart. A null writer marks a type that can be
 * read but not created.
 */
#include "engine/open/ArchiveFormats.h"

namespace {

// `a.7z.001` is opened as volumes, while `a.7z` and `a.7z.002` give a null stream and are read
// alone.
VXStreamPtr openSevenZipVolumes(VXArchiveContext* context, VXCSTR fileName, VXUINT64)
{
    return vxView(fileName).ends_with(L".001") ? vxOpenSevenZipVolumes(context, fileName) : VXStreamPtr();
}

// The values follow the order of the struct's members, so a row that sets a late one has to fill
// those before it, as the null before `vxOpenLhaVolumes` does. `vxDetectArchiveStart` calls the
// content opener of GZIP and BZIP2 without a null test, so these two rows must keep theirs.
constexpr ArchiveFormat kFormats[] = {
    {VX_ARCHIVE_TYPE_ZIP, vxCreateZipReader, vxCreateZipWriter},
    {VX_ARCHIVE_TYPE_ZIP_LOCAL, vxCreateZipLocalReader, nullptr},
    {VX_ARCHIVE_TYPE_BZIP2, vxCreateBZip2Reader, vxCreateBZip2Writer, VX_E_ARCHIVE_INVALID_FORMAT, vxOpenBZip2Content},
    {VX_ARCHIVE_TYPE_GZIP, vxCreateGZipReader, vxCreateGZipWriter, VX_E_GZIP_HEADER, vxOpenGZipContent},
    {VX_ARCHIVE_TYPE_TAR, vxCreateTarReader, vxCreateTarWriter, VX_E_TAR_HEADER},
    {VX_ARCHIVE_TYPE_TAR_USTAR, vxCreateTarReader, vxCreateTarWriter, VX_E_TAR_HEADER},
    {VX_ARCHIVE_TYPE_TAR_GNU, vxCreateTarReader, vxCreateTarWriter, VX_E_TAR_HEADER},
    {VX_ARCHIVE_TYPE_TAR_PAX, vxCreateTarReader, vxCreateTarWriter, VX_E_TAR_HEADER},
    {VX_ARCHIVE_TYPE_RAR, vxCreateRarReader, nullptr, VX_E_RAR_HEADER},
    {VX_ARCHIVE_TYPE_LZH, vxCreateLhaReader, nullptr, VX_E_LZH_HEADER, nullptr, vxOpenLhaVolumes},
    {VX_ARCHIVE_TYPE_ARJ, vxCreateArjReader, nullptr, VX_E_ARJ_HEADER, nullptr, vxOpenArjVolumes},
    {VX_ARCHIVE_TYPE_UUE, vxCreateUUReader, vxCreateUUWriter},
    {VX_ARCHIVE_TYPE_XXE, vxCreateUUReader, vxCreateUUWriter},
    {VX_ARCHIVE_TYPE_HQX, vxCreateBinHexReader, nullptr, VX_E_BINHEX_FORMAT},
    {VX_ARCHIVE_TYPE_Z, vxCreateLZWReader, nullptr},
    {VX_ARCHIVE_TYPE_7ZIP, vxCreateSevenZipReader, nullptr, VX_E_ARCHIVE_INVALID_FORMAT, nullptr, openSevenZipVolumes},
    {VX_ARCHIVE_TYPE_HIGH_SIERRA, vxCreateSevenZipReader, nullptr},
    {VX_ARCHIVE_TYPE_ISO, vxCreateSevenZipReader, nullptr},
    {VX_ARCHIVE_TYPE_UDF, vxCreateSevenZipReader, nullptr},
    {VX_ARCHIVE_TYPE_OPENPGP, vxCreatePGPReader, vxCreatePGPWriter},
};

} // namespace

std::span<const ArchiveFormat> vxGetArchiveFormats()
{
    return kFormats;
}
