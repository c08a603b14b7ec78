/*
 * Recognises block and character devices, pipes and sockets by their mode bits and opens them as
 * streams over a plain descriptor. The mode also picks the stream flags, so the stat passed in
 * must describe the file being opened.
 */
#include "engine/SpecialFile.h"

#include "fs/FileSystem.h"

#include <Arcavel/VXFileStream.h>
#include <Arcavel/VXStat.h>

#include <sys/stat.h>

namespace {

constexpr VXUINT16 kDeviceBlockSize = 512;
constexpr VXUINT16 kTimeoutSeconds = 5;

VXUINT16 streamFlagsFor(VXUINT32 mode)
{
    if (S_ISBLK(mode))
        return VX_FILE_STREAM_BLOCK;
    if (S_ISSOCK(mode))
        return VX_FILE_STREAM_SELECT | VX_FILE_STREAM_SOCKET;
    // Character devices end up here with select alone, as do modes that none of the tests match.
    return S_ISFIFO(mode) ? VX_FILE_STREAM_SELECT | VX_FILE_STREAM_PIPE : VX_FILE_STREAM_SELECT;
}

} // namespace

bool vxIsSpecialFile(const VXStat& stat)
{
    const VXUINT32 mode = stat.getMode();
    return S_ISBLK(mode) || S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

VXUINT32 vxOpenSpecialFile(VXStreamPtr& stream, VXCSTR fileName, const VXStat& stat, VXUINT32 access)
{
    // Opening must not change the owner.
    VXStat kind = stat;
    kind.setUsageMask(0, VX_STAT_USER_ID | VX_STAT_GROUP_ID);

    int descriptor = -1;
    const VXUINT32 status = FileSystem::openDescriptor(&descriptor, fileName, access, VX_OPEN_EXISTING, &kind);
    if (status != VX_S_OK)
        return status;
    // The caller's stream is assigned only after the descriptor was opened; an earlier failure
    // leaves it as it was. Any access other than `VX_OPEN_FOR_READ` gives a writing stream.
    stream = vxCreateFileStreamFromDescriptor(descriptor, streamFlagsFor(stat.getMode()), kDeviceBlockSize,
                                              kTimeoutSeconds, access == VX_OPEN_FOR_READ ? "r" : "w");
    return stream ? VX_S_OK : VX_E_FILE_ERROR;
}
