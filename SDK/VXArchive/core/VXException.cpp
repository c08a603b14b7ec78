/*
 * Builds the text of an error and throws it, and turns a caught exception back into a status code.
 * vxRaise looks up the message for the status, fills in the failed condition and the function
 * name, and throws the result. Text is built inside bestEffort, so a failure there costs the text
 * and not the status.
 */
#include <Arcavel/VXException.h>

#include <cstring>
#include <new>

namespace {

/// Runs `work` and drops its failure: reporting one error must not raise another.
template <class Work>
void bestEffort(Work work) noexcept
{
    // Running out of memory here raises, and raising comes back here.
    thread_local bool active = false;
    // Each lambda type has its own flag per thread, so a call that comes back to the same work
    // while it runs skips it.
    if (active)
        return;
    active = true;
    try {
        work();
    } catch (...) {
    }
    active = false;
}

/// Widens byte by byte, because code-page conversion can itself be what failed.
VXString widen(const char* text) noexcept
{
    VXString wide;
    bestEffort([&] {
        const std::string_view narrow = text ? text : "";
        wide.reallocate(narrow.size());
        VXSTR out = wide.data();
        // VXBYTE is unsigned, so byte 0xE9 becomes character 0xE9 and not a negative value.
        for (const VXBYTE byte : narrow)
            *out++ = byte;
        *out = 0;
    });
    return wide;
}

void insertText(VXString& message, VXCSTR placeholder, VXCSTR text)
{
    if (message.indexOf(placeholder) != VX_NPOS) {
        message.findAndReplace(placeholder, text);
        return;
    }
    if (vxView(text).empty())
        return;
    // A format without the placeholder still gets the text: "Failed:" takes it directly, "Failed"
    // on a new line.
    const bool continuesLine =
        message.isEmpty() || message.endsWith(L':') || message.endsWith(L": ") || message.endsWith(L'\n');
    if (!continuesLine)
        message += L'\n';
    message += text;
}

} // namespace

VXException::VXException(VXUINT32 status, VXCSTR message) noexcept : m_status(status)
{
    bestEffort([&] { m_message = message; });
}

VXException::~VXException() = default;

void VXException::setSource(const char* file, VXINT32 line) noexcept
{
    m_sourceLine = line;
    bestEffort([&] { m_sourceFile = VXString(file); });
}

VXString vxFormatMessage(VXCSTR format, VXCSTR text1, VXCSTR text2) noexcept
{
    VXString message;
    bestEffort([&] {
        message = format;
        insertText(message, L"%1", text1);
        insertText(message, L"%2", text2);
    });
    return message;
}

VXString vxFormatErrorMessage(VXUINT32 status, VXCSTR text1, VXCSTR text2) noexcept
{
    return vxFormatMessage(vxGetErrorMessage(status), text1, text2);
}

VXString vxFormatErrorMessage(VXUINT32 status, const char* condition, const std::source_location& where) noexcept
{
    return vxFormatErrorMessage(status, widen(condition), widen(where.function_name()));
}

void vxRaise(VXUINT32 status, const char* condition, std::source_location where)
{
    throw VXException(status, vxFormatErrorMessage(status, condition, where));
}

VXUINT32 vxCurrentExceptionStatus() noexcept
{
    try {
        // Rethrows the exception being handled, so the caller must be inside a catch block; with
        // none being handled this ends the program.
        throw;
    } catch (const VXException& exception) {
        return exception.getStatus();
    } catch (const std::bad_alloc&) {
        return VX_E_OUT_OF_MEMORY;
    } catch (...) {
        return VX_E_UNKNOWN_EXCEPTION;
    }
}
