#pragma once

#include "options/Option.h"

#include <array>
#include <memory>

class StringList;

/// The settings of one option set, indexed by id. The rows refer to the set's fields, which must outlive the table.
class OptionTable {
public:
    /// Adds a row of any shape.
    template <class T>
    Option<T>& add(VXUINT32 id, typename Option<T>::Reader reader, typename Option<T>::Writer writer)
    {
        auto option = std::make_unique<Option<T>>(std::move(reader), std::move(writer));
        return static_cast<Option<T>&>(*(m_options.at(id) = std::move(option)));
    }

    /// A value that is worked out on request and cannot be changed.
    template <class T>
    Option<T>& computed(VXUINT32 id, typename Option<T>::Reader reader)
    {
        return add<T>(id, std::move(reader), nullptr).withoutStatus();
    }

    /// A number of which the bits in `mask` are stored.
    Option<VXUINT32>& number(VXUINT32 id, VXUINT32& field, VXUINT32 mask = VXUINT32_MAX);
    /// A number that is stored as 0 or 1.
    Option<VXUINT32>& boolean(VXUINT32 id, VXUINT32& field);
    Option<VXUINT64>& number64(VXUINT32 id, VXUINT64& field);
    /// A switch: reads as 0 or 1, and is on while it is 1.
    Option<VXUINT32>& flag(VXUINT32 id, FlagBits bits);
    /// A text, which null and the default make unset.
    Option<VXCSTR>& text(VXUINT32 id, VXString& field);
    /// A string list, whose default is to be empty.
    Option<StringList*>& list(VXUINT32 id, StringList& field);

    /// A reference to an object, which is on while there is one.
    template <class T>
    Option<void*>& object(VXUINT32 id, VXPtr<T>& field)
    {
        return add<void*>(
                   id, [&field] { return field.get(); }, [&field](void* value) { field = static_cast<T*>(value); })
            .onWhenSet();
    }

    /// Null when the id has no row, or one of another type.
    template <class T = void>
    auto find(VXUINT32 id) const
    {
        using Row = std::conditional_t<std::is_void_v<T>, OptionState, Option<T>>;
        return id < m_options.size() ? dynamic_cast<const Row*>(m_options[id].get()) : nullptr;
    }

private:
    static constexpr VXUINT32 kIdLimit = VX_OPT_PKCS11 + 1;

    std::array<std::unique_ptr<OptionState>, kIdLimit> m_options;
};

/// Assigns a text so that null makes the field unset.
void assignText(VXString& field, VXCSTR text);
