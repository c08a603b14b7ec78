#pragma once

#include <Arcavel/VXException.h>

#include <utility>

/// Carries a failure from a call-back past an engine that no exception may cross.
class CallbackStatus {
public:
    /// Runs `work` and keeps the status of what it throws. After a failure, does nothing until that has been raised.
    template <class Work>
    void guard(Work work) noexcept
    {
        try {
            if (m_exceptCode == VX_S_OK)
                work();
        } catch (...) {
            m_exceptCode = vxCurrentExceptionStatus();
        }
    }

    /// Raises the failure that was kept, if any, and forgets it. To be called whenever the engine returns, and before
    /// its result is looked at: a failed read makes any engine complain about its input.
    void raiseKept(std::source_location where = std::source_location::current())
    {
        if (const VXUINT32 status = std::exchange(m_exceptCode, VX_S_OK); status != VX_S_OK)
            vxRaise(status, "m_exceptCode != VX_S_OK", where);
    }

private:
    VXUINT32 m_exceptCode = VX_S_OK;
};
