#pragma once

#include <Arcavel/ErrorCodes.h>
#include <Arcavel/VXString.h>

#include <source_location>

/// Every failure inside the engine: a status of ErrorCodes.h and a message. Thrown by value, through `vxRaise`.
class VXException {
public:
    explicit VXException(VXUINT32 status, VXCSTR message = nullptr) noexcept;
    VXException(const VXException&) = default;
    VXException& operator=(const VXException&) = default;
    virtual ~VXException();

    VXUINT32 getStatus() const noexcept { return m_status; }
    const VXString& what() const noexcept { return m_message; }

    void setSource(const char* file, VXINT32 line) noexcept;
    VXCSTR getSourceFile() const noexcept { return m_sourceFile; }
    VXINT32 getSourceLine() const noexcept { return m_sourceLine; }

private:
    VXUINT32 m_status;
    VXINT32 m_sourceLine = 0;
    VXString m_message;
    VXString m_sourceFile;
};

/// Puts the texts in place of "%1" and "%2". A text without a placeholder is appended: on the same line after a colon,
/// otherwise on a line of its own. When memory runs out the result is what was built so far.
VXString vxFormatMessage(VXCSTR format, VXCSTR text1, VXCSTR text2 = nullptr) noexcept;
/// vxFormatMessage with the text of `status` as the format.
VXString vxFormatErrorMessage(VXUINT32 status, VXCSTR text1, VXCSTR text2 = nullptr) noexcept;
/// The message that `vxRaise` gives: the status text, the condition if there is one, the function's signature.
VXString vxFormatErrorMessage(VXUINT32 status, const char* condition, const std::source_location& where) noexcept;

/// Throws a VXException that names the failed `condition` and the calling function.
[[noreturn, gnu::cold]] void vxRaise(VXUINT32 status, const char* condition = nullptr,
                                     std::source_location where = std::source_location::current());

/// The status of the exception being handled, whatever its type. For `catch (...)` at entry points and in threads.
VXUINT32 vxCurrentExceptionStatus() noexcept;

/// Raises `status` when `condition` holds, with the condition's own text, or with the text given as third argument.
#define VX_RAISE_IF(condition, status, ...) VX_RAISE_IF_IMPL(condition, status, __VA_OPT__(__VA_ARGS__, ) #condition, )
#define VX_RAISE_IF_IMPL(condition, status, text, ...) ((condition) ? vxRaise(status, text) : void())
