/*
 * Turns an `errno` value into the library's own error code and throws it as a VXFileException with
 * the file's name. The path runs from vxRaiseSystemError through vxLookupError to vxRaiseFile, and
 * the source location is handed along it unchanged.
 */
#include <Arcavel/VXFileException.h>

#include <cerrno>

// Several values share one code, and one without a case, such as EIO, becomes VX_E_FILE_ERROR; the
// exception carries the raw value as well.
VXUINT32 vxLookupError(VXUINT32 systemError)
{
    switch (systemError) {
    case 0:
        return VX_S_OK;
    case EPERM:
    case EACCES:
        return VX_E_FILE_ACCESS_DENIED;
    case ENOENT:
        return VX_E_FILE_NOT_FOUND;
    case ENOMEM:
    case ENOSPC:
        return VX_E_FILE_DISK_FULL;
    case EEXIST:
        return VX_E_FILE_EXISTS;
    case EISDIR:
        return VX_E_FILE_IS_DIRECTORY;
    case EINVAL:
        return VX_E_FILE_CURRENT_DIRECTORY;
    case EFBIG:
        return VX_E_FILE_TOO_BIG;
    case ESPIPE:
        return VX_E_STREAM_CANNOT_SEEK;
    case EROFS:
        return VX_E_FILE_WRITE_PROTECT;
    case EPIPE:
        return VX_E_STREAM_CLOSED;
    case EDQUOT:
        return VX_E_FILE_QUOTA;
    case ELOOP:
        return VX_E_FILE_LINK_LOOP;
    case ENAMETOOLONG:
        return VX_E_FILE_NAME_TOO_LONG;
    default:
        return VX_E_FILE_ERROR;
    }
}

void vxRaiseFile(VXUINT32 code, VXCSTR fileName, VXUINT32 systemError, std::source_location where)
{
    throw VXFileException(code, vxFormatErrorMessage(code, nullptr, where), fileName, systemError);
}

void vxRaiseSystemError(VXCSTR fileName, int systemError, std::source_location where)
{
    const auto error = static_cast<VXUINT32>(systemError);
    vxRaiseFile(vxLookupError(error), fileName, error, where);
}
