#pragma once

#include <Arcavel/VXException.h>

/// A failure of the operating system on a file or folder.
class VXFileException : public VXException {
public:
    VXFileException(VXUINT32 code, VXCSTR message, VXCSTR fileName, VXUINT32 systemError)
        : VXException(code, message), m_systemError(systemError), m_fileName(fileName)
    {}

    /// The name that the operation was working on; may be empty.
    const VXString& getFileName() const { return m_fileName; }
    /// Usually the `errno` value of the failed call; 0 when there was none.
    VXUINT32 getSystemError() const { return m_systemError; }

private:
    VXUINT32 m_systemError;
    VXString m_fileName;
};

/// The engine's error code for an `errno` value: VX_S_OK for 0, VX_E_FILE_ERROR for a value without a code of its own.
VXUINT32 vxLookupError(VXUINT32 systemError);

/// Throws a VXFileException whose message is the code's text and the caller's signature. `fileName` may be null.
[[noreturn]] void vxRaiseFile(VXUINT32 code, VXCSTR fileName, VXUINT32 systemError = 0,
                              std::source_location where = std::source_location::current());

/// vxRaiseFile with the code that vxLookupError gives for `systemError`.
[[noreturn]] void vxRaiseSystemError(VXCSTR fileName, int systemError,
                                     std::source_location where = std::source_location::current());
