#pragma once

#include "options/Scramble.h"
#include "options/WarningSet.h"

#include <Arcavel/VXDate.h>
#include <Arcavel/VXXMLValue.h>

#include <optional>

class VXCommonOptionData;

/// What a record is loaded with.
struct LoadContext {
    VXUINT32 flags = 0;                    ///< VX_PERSIST_OPTIONS
    VXCommonOptionData* options = nullptr; ///< Resolves the names of filters and compression profiles.
};

/// A codec turns the `Value` of a field into text and back.
///
/// `decode` gets the stored text, "" for an attribute without value, and the field's present value. It returns false,
/// and the text counts as missing, when that holds no value. `encode` returns nothing for a value that has no text
/// form. `Literal` is the type in which a table gives values; a value-initialised one stands for the empty value.
namespace codec {

using Text = std::optional<std::string>;

struct Number {
    using Value = VXUINT64;
    using Literal = VXUINT64;
    bool decode(const char* text, Value& value, const LoadContext& context) const;
    Text encode(Value value) const;

    int base = 10;
    VXUINT64 mask = VXUINT64_MAX;                 ///< The other bits of the field are neither read nor written.
    std::optional<VXUINT64> blank = std::nullopt; ///< This value is written as the empty text.
};

inline constexpr Number kDecimal{.base = 10};
inline constexpr Number kHex{.base = 16};

/// One bit of a word, as 0 or 1.
struct Bit {
    using Value = VXUINT32;
    using Literal = VXUINT32;
    bool decode(const char* text, Value& value, const LoadContext& context) const;
    Text encode(Value value) const;

    VXUINT32 mask;
};

struct Keyword {
    using Value = VXUINT32;
    using Literal = VXUINT32;
    bool decode(const char* text, Value& value, const LoadContext& context) const;
    Text encode(Value value) const;

    std::span<const NAME_CODE> names;
};

/// The low byte of a character, which is read back with its sign. The empty text is the character 0.
struct Character {
    using Value = VXCHAR;
    using Literal = VXCHAR;
    bool decode(const char* text, Value& value, const LoadContext& context) const;
    Text encode(Value value) const;
};

struct Utf8 {
    using Value = VXString;
    using Literal = VXCSTR;
    bool decode(const char* text, Value& value, const LoadContext& context) const;
    Text encode(const Value& value) const;
};

inline constexpr Utf8 kUtf8;

struct Scrambled {
    using Value = VXString;
    using Literal = VXCSTR;
    bool decode(const char* text, Value& value, const LoadContext& context) const;
    Text encode(const Value& value) const;

    bool isPassword; ///< A policy hands out no passwords, but must keep the restrictions that it stores scrambled.
};

inline constexpr Scrambled kPassword{.isPassword = true};
inline constexpr Scrambled kScrambled{.isPassword = false};

/// Stands for the only literal of a type that tables do not spell out.
template <class Value>
struct Empty {
    explicit operator Value() const { return {}; }
};

struct Masked {
    using Value = MaskedBytes;
    using Literal = Empty<Value>;
    bool decode(const char* text, Value& value, const LoadContext& context) const;
    Text encode(const Value& value) const;
};

struct Date {
    using Value = VXDate;
    using Literal = VXDate;
    bool decode(const char* text, Value& value, const LoadContext& context) const;
    Text encode(const Value& value) const;
};

struct Warnings {
    using Value = WarningSet;
    using Literal = WarningSet;
    bool decode(const char* text, Value& value, const LoadContext& context) const;
    Text encode(const Value& value) const;
};

} // namespace codec

/// The text of an XML value; unset for null.
inline VXString fromUTF8(const char* text)
{
    return VXString(text, VX_NPOS, VX_CP_UTF8);
}

inline std::string toUTF8(VXCSTR text)
{
    return vxNarrow(text, VX_CP_UTF8);
}

std::string toBase64(const VXBuffer& bytes);
