#pragma once

#include <optional>
#include <string>

class VXXMLElement;

/// Where in a record's element one field stands.
struct FieldPlace {
    enum class Kind {
        Attribute,
        FirstChild, ///< The text of the first child of that name.
        LastChild,  ///< The text of the last such child that has one.
    };
    /// What the empty text does to an attribute.
    enum class WhenEmpty {
        Blank,
        Remove,
        Leave,
    };

    /// Null when the field is missing, "" when it is there without a value.
    const char* read(const VXXMLElement& element) const;
    /// No text leaves the element as it is.
    void write(VXXMLElement& element, const std::optional<std::string>& text) const;

    const char* name;
    Kind kind = Kind::Attribute;
    WhenEmpty whenEmpty = WhenEmpty::Blank;
};
