#include "engine/link/DataLinkFile.h"

#include "engine/CreateArchive.h"

#include <Arcavel/VXFileStream.h>

VXDataLinkPtr vxCreateDataLinkFile(VXCSTR fileName)
{
    VX_RAISE_IF(!fileName, VX_E_INVALID_PARAMETER);
    return vxMake<DataLinkFile>(fileName, 0);
}

VXStreamPtr DataLinkFile::getStream(VXArchiveContext*, VXUINT32)
{
    const VXUINT32 share = m_flags & VX_ADD_SHARE_WRITE ? VX_SHARE_READ | VX_SHARE_WRITE : VX_SHARE_READ;
    return vxCreateFileStream(getFileName(), VX_OPEN_FOR_READ, share, VX_OPEN_EXISTING);
}

VXUINT32 DataLinkFile::processLinkEx(VXArchiveContext* context, CreateArchive* writer, VXStat& stat,
                                     VXArchiveFolder* folder, VXItemOptions* options, VXUINT32 state,
                                     VXArchiveItem** item)
{
    VX_RAISE_IF(!writer, VX_E_INVALID_PARAMETER);
    return vxGuardLinkWrite(item, [&](VXArchiveItem*& written) {
        return writer->performAddFile(context, stat, folder, getFileName(), options, state, &written);
    });
}
