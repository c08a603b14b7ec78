#pragma once

#include <Arcavel/VXException.h>

#include <exception>
#include <utility>

/// Carries a failure from a call-back past an engine that no exception may cross.
class CallbackStatus {
public:
    /// Runs `work` and keeps what it throws. After a failure, does nothing until that has been raised.
    template <class Work>
    void guard(Work work) noexcept
    {
        try {
            if (m_exceptCode == VX_S_OK)
                work();
        } catch (const VXException&) {
            // As it was, so that a file's failure still names the file and the system's cause.
            m_kept = std::current_exception();
            m_exceptCode = vxCurrentExceptionStatus();
        } catch (...) {
            m_exceptCode = vxCurrentExceptionStatus();
        }
    }

    /// Raises the failure that was kept, if any, and forgets it. To be called whenever the engine returns, and before
    /// its result is looked at: a failed read makes any engine complain about its input.
    void raiseKept(std::source_location where = std::source_location::current())
    {
        const VXUINT32 status = std::exchange(m_exceptCode, VX_S_OK);
        if (const std::exception_ptr kept = std::exchange(m_kept, nullptr))
            std::rethrow_exception(kept);
        if (status != VX_S_OK)
            vxRaise(status, "m_exceptCode != VX_S_OK", where);
    }

private:
    VXUINT32 m_exceptCode = VX_S_OK;
    std::exception_ptr m_kept;
};
