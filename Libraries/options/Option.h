#pragma once

#include "options/FlagBits.h"

#include <Arcavel/VXOptionData.h>

#include <functional>
#include <optional>

/// What `setStatus` does to one setting, whatever its type.
class OptionState {
public:
    virtual ~OptionState() = default;

    /// False when the setting does not take part in `setStatus`.
    bool applyStatus(VXUINT32 set, VXUINT32 clear) const;

protected:
    std::function<void()> m_restore;
    std::function<void(VXUINT32 set, VXUINT32 clear)> m_statusHook;
    std::optional<FlagBits> m_switch;
    bool m_offWins = false;
    bool m_takesStatus = true;
};

/// A row of an OptionTable: how one setting of type `T` is read, written and reported. A new row reports neither
/// VX_STATUS_ON nor VX_STATUS_DEFAULT and ignores `setStatus`; the chained operations add what it needs.
template <class T>
class Option final : public OptionState {
public:
    using Reader = std::function<T()>;
    using Writer = std::function<void(T)>;

    /// A setting without a reader is write-only, one without a writer read-only.
    Option(Reader reader, Writer writer) : m_reader(std::move(reader)), m_writer(std::move(writer)) {}

    /// @name The default
    /// @{
    Option& defaultsTo(T value) { return reportsDefaultAt(value).restoresTo(value); }
    Option& reportsDefaultAt(T value)
    {
        m_reportedDefault = value;
        return *this;
    }
    /// Restores through the writer that the row has now, so that a later `writtenBy` adds no side effects to it.
    Option& restoresTo(T value)
    {
        return restoredBy([writer = m_writer, value] { writer(value); });
    }
    Option& restoredBy(const std::function<void()>& restore)
    {
        m_restore = restore;
        return *this;
    }
    /// @}

    /// @name Being in effect
    /// @{
    /// While the value is neither 0 nor null.
    Option& onWhenSet()
    {
        m_onWhenSet = true;
        return *this;
    }
    Option& onWhile(FlagBits bits)
    {
        m_onWhile = bits;
        return *this;
    }
    /// Like `onWhile`, and `setStatus` changes the bits: off first, then the default, then on.
    Option& switchedBy(FlagBits bits)
    {
        m_switch = bits;
        return onWhile(bits);
    }
    /// Switches off last instead.
    Option& offWins()
    {
        m_offWins = true;
        return *this;
    }
    /// @}

    Option& writtenBy(Writer writer)
    {
        m_writer = std::move(writer);
        return *this;
    }
    /// Replaces all that `setStatus` does.
    Option& statusAppliedBy(const std::function<void(VXUINT32 set, VXUINT32 clear)>& hook)
    {
        m_statusHook = hook;
        return *this;
    }
    Option& withoutStatus()
    {
        m_takesStatus = false;
        return *this;
    }

    bool isReadable() const { return m_reader != nullptr; }
    bool isWritable() const { return m_writer != nullptr; }

    /// Returns the status word; `out` may be null.
    VXUINT32 read(T* out) const
    {
        const T value = m_reader();
        if (out)
            *out = value;
        const bool on = m_onWhile ? m_onWhile->isSet() : m_onWhenSet && value != T{};
        return withBits(withBits(VXUINT32{0}, VX_STATUS_ON, on), VX_STATUS_DEFAULT, m_reportedDefault == value);
    }
    void write(T value) const { m_writer(value); }

private:
    Reader m_reader;
    Writer m_writer;
    std::optional<T> m_reportedDefault;
    std::optional<FlagBits> m_onWhile;
    bool m_onWhenSet = false;
};
