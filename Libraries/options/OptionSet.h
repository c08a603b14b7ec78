#pragma once

#include "options/OptionTable.h"

/// Implements the value operations of VXOptionData, from which `Interface` derives, over an OptionTable that the
/// derived class fills. An id that the table lacks goes to the `fallback` set, if there is one.
template <class Interface>
class OptionSet : public Interface {
public:
    OptionSet() = default;
    OptionSet(const OptionSet&) = delete;
    OptionSet& operator=(const OptionSet&) = delete;

    VXUINT32 getInt32(VXUINT32 id, VXUINT32* value) override { return get(id, value, &VXOptionData::getInt32); }
    VXUINT32 setInt32(VXUINT32 id, VXUINT32 value) override { return set(id, value, &VXOptionData::setInt32); }
    VXUINT32 getString(VXUINT32 id, VXCSTR* value) override { return get(id, value, &VXOptionData::getString); }
    VXUINT32 setString(VXUINT32 id, VXCSTR value) override { return set(id, value, &VXOptionData::setString); }
    VXUINT32 getObject(VXUINT32 id, void** value) override { return get(id, value, &VXOptionData::getObject); }
    VXUINT32 setObject(VXUINT32 id, void* value) override { return set(id, value, &VXOptionData::setObject); }

    VXUINT32 getInt64(VXUINT32 id, VXUINT64* value) override
    {
        if (!servesAs32Bits(id))
            return get(id, value, &VXOptionData::getInt64);
        VXUINT32 narrow = 0;
        const VXUINT32 status = getInt32(id, &narrow);
        if (value && isHandled(status))
            *value = narrow;
        return status;
    }

    VXUINT32 setInt64(VXUINT32 id, VXUINT64 value) override
    {
        if (!servesAs32Bits(id))
            return set(id, value, &VXOptionData::setInt64);
        return value > VXUINT32_MAX ? VX_STATUS_NOT_HANDLED : setInt32(id, static_cast<VXUINT32>(value));
    }

    VXUINT32 setStatus(VXUINT32 id, VXUINT32 set, VXUINT32 clear) override
    {
        const OptionState* option = m_table.find(id);
        const VXUINT32 status =
            option && option->applyStatus(set, clear) ? 0 : forward(&VXOptionData::setStatus, id, set, clear);
        m_dirty |= isHandled(status) && ((set & (VX_STATUS_ON | VX_STATUS_DEFAULT)) || (clear & VX_STATUS_ON));
        return status;
    }

protected:
    virtual VXOptionData* fallback() const { return nullptr; }

    OptionTable m_table;
    bool m_dirty = false;

private:
    static bool isHandled(VXUINT32 status) { return !(status & VX_STATUS_NOT_HANDLED); }

    /// Only the last set of a chain offers its 32-bit settings through the 64-bit operations.
    bool servesAs32Bits(VXUINT32 id) const { return !fallback() && !m_table.find<VXUINT64>(id); }

    VXUINT32 forward(auto operation, auto... arguments)
    {
        VXOptionData* const next = fallback();
        return next ? (next->*operation)(arguments...) : VX_STATUS_NOT_HANDLED;
    }

    template <class T>
    VXUINT32 get(VXUINT32 id, T* value, auto operation)
    {
        const Option<T>* option = m_table.find<T>(id);
        return option && option->isReadable() ? option->read(value) : forward(operation, id, value);
    }

    template <class T>
    VXUINT32 set(VXUINT32 id, T value, auto operation)
    {
        VXUINT32 status = 0;
        if (const Option<T>* option = m_table.find<T>(id); option && option->isWritable())
            option->write(value);
        else
            status = forward(operation, id, value);
        m_dirty |= isHandled(status);
        return status;
    }
};
