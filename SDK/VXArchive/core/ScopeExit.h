#pragma once

#include <utility>

/// Runs `action` when the scope is left, unless dismissed. Failures of the action are dropped, since another
/// exception may be under way: work whose failure matters is done explicitly.
template <class Action>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Action action) : m_action(std::move(action)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit()
    {
        try {
            if (m_armed)
                m_action();
        } catch (...) {
        }
    }

    void dismiss() noexcept { m_armed = false; }

private:
    Action m_action;
    bool m_armed = true;
};
