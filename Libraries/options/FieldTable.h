#pragma once

#include "options/FieldCodecs.h"
#include "options/FieldPlace.h"
#include "options/StringList.h"

#include <Arcavel/VXXML.h>

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

/// Reaches a field through two functions, or member functions, of its record.
template <class Getter, class Setter>
struct Accessors {
    Getter get;
    Setter set;
};

template <class Getter, class Setter>
Accessors(Getter, Setter) -> Accessors<Getter, Setter>;

/// A row of a FieldTable: one value of a record. `Access` is a pointer to a data member, or a pair of Accessors.
/// Unless the row says otherwise the field is an attribute, resets to 0 or the empty value, and stays as it is when
/// the element has no value for it.
template <class Access, class Codec>
class Field {
public:
    using Literal = typename Codec::Literal;

    constexpr Field(const char* name, Access access, Codec codec, Literal initial = {})
        : m_place{name}, m_access(access), m_codec(codec), m_initial(initial)
    {}

    constexpr Field keptOnReset() const
    {
        Field field = *this;
        field.m_keptOnReset = true;
        return field;
    }
    constexpr Field whenMissing(Literal value) const
    {
        Field field = *this;
        field.m_whenMissing = value;
        field.m_setWhenMissing = true;
        return field;
    }
    constexpr Field removedWhenEmpty() const { return placed({.name = m_place.name, .whenEmpty = WhenEmpty::Remove}); }
    constexpr Field skippedWhenEmpty() const { return placed({.name = m_place.name, .whenEmpty = WhenEmpty::Leave}); }
    constexpr Field inChild() const { return placed({.name = m_place.name, .kind = FieldPlace::Kind::FirstChild}); }
    constexpr Field inLastChild() const { return placed({.name = m_place.name, .kind = FieldPlace::Kind::LastChild}); }

    void reset(auto& record) const
    {
        if (!m_keptOnReset)
            set(record, static_cast<Value>(m_initial));
    }

    void load(auto& record, const VXXMLElement& element, const LoadContext& context) const
    {
        Value value = get(record);
        if (const char* text = m_place.read(element);
            text && m_codec.decode(text, value, context) && fits(record, value))
            set(record, std::move(value));
        else if (m_setWhenMissing)
            set(record, static_cast<Value>(m_whenMissing));
    }

    void save(const auto& record, VXXMLElement& element) const { m_place.write(element, m_codec.encode(get(record))); }

private:
    using Value = typename Codec::Value;
    using WhenEmpty = FieldPlace::WhenEmpty;

    constexpr Field placed(FieldPlace place) const
    {
        Field field = *this;
        field.m_place = place;
        return field;
    }

    /// Whether a number fits in what holds the field: one that would be cut to its low bits counts as missing.
    template <class Record>
    static bool fits(const Record&, const Value& value)
    {
        if constexpr (std::is_member_object_pointer_v<Access>)
            return fitsIn<decltype(std::declval<const Record&>().*std::declval<Access>())>(value);
        else
            return fitsIn<decltype(std::invoke(std::declval<Access>().get, std::declval<const Record&>()))>(value);
    }

    template <class Holder>
    static bool fitsIn(const Value& value)
    {
        using Held = std::remove_cvref_t<Holder>;
        if constexpr (std::is_integral_v<Value> &&
                      (std::is_integral_v<Held> || std::is_enum_v<Held>)&&!std::is_same_v<Held, bool>)
            return static_cast<Value>(static_cast<Held>(value)) == value;
        else
            return true;
    }

    Value get(const auto& record) const
    {
        if constexpr (std::is_member_object_pointer_v<Access>)
            return static_cast<Value>(record.*m_access);
        else
            return static_cast<Value>(std::invoke(m_access.get, record));
    }

    void set(auto& record, Value value) const
    {
        if constexpr (std::is_member_object_pointer_v<Access>)
            record.*m_access = std::move(value);
        else
            std::invoke(m_access.set, record, std::move(value));
    }

    FieldPlace m_place;
    Access m_access;
    Codec m_codec;
    Literal m_initial;
    Literal m_whenMissing{};
    bool m_keptOnReset = false;
    bool m_setWhenMissing = false;
};

/// A row for an attribute that is always written with the same text, and never read.
struct FixedField {
    void reset(auto&) const {}
    void load(auto&, const VXXMLElement&, const LoadContext&) const {}
    void save(const auto&, VXXMLElement& element) const { element.addAttribute(name, text); }

    const char* name;
    const char* text;
};

/// A row for a list, stored as one child with a text for each item.
template <class Record>
class ListField {
public:
    constexpr ListField(const char* name, StringList Record::*list) : m_name(name), m_list(list) {}

    constexpr ListField keepingDuplicates() const
    {
        ListField field = *this;
        field.m_keepsDuplicates = true;
        return field;
    }

    void reset(Record& record) const { (record.*m_list).clear(); }

    void load(Record& record, const VXXMLElement& element, const LoadContext&) const
    {
        for (const VXXMLElementPtr& child : element.getElements(m_name)) {
            const VXString item = fromUTF8(child->getText());
            if (item.isEmpty())
                continue;
            if (m_keepsDuplicates)
                (record.*m_list).append(item);
            else
                (record.*m_list).add(item);
        }
    }

    void save(const Record& record, VXXMLElement& element) const
    {
        element.removeElement(m_name);
        for (const VXString& item : (record.*m_list).items())
            element.addElement(m_name, false)->setText(toUTF8(item).c_str());
    }

private:
    const char* m_name;
    StringList Record::*m_list;
    bool m_keepsDuplicates = false;
};

/// The stored form of a record: its fields in the order in which they are written.
/// Saving changes only what the rows name, so whatever else the element holds survives.
template <class... Rows>
class FieldTable {
public:
    constexpr explicit FieldTable(Rows... rows) : m_rows(rows...) {}

    void reset(auto& record) const
    {
        std::apply([&](const Rows&... row) { (row.reset(record), ...); }, m_rows);
    }

    /// Does not reset the record first.
    void load(auto& record, const VXXMLElement& element, const LoadContext& context = {}) const
    {
        std::apply([&](const Rows&... row) { (row.load(record, element, context), ...); }, m_rows);
    }

    void save(const auto& record, VXXMLElement& element) const
    {
        std::apply([&](const Rows&... row) { (row.save(record, element), ...); }, m_rows);
    }

private:
    std::tuple<Rows...> m_rows;
};
