#pragma once

#include <Arcavel/VXBuffer.h>

#include <compare>
#include <string>
#include <string_view>

/// A terminated wide string. Lengths and indexes count characters; VX_NPOS means "to the end" or "not found".
///
/// A string that never held text is *unset*: its text pointer is null, and it compares below every text, even L"".
/// Appending or copying an empty text leaves it unset. Use `isEmpty` to treat the two alike, and `c_str` or `view`
/// where a null pointer would not do. Text given to any operation may lie in the string itself. Not thread-safe.
class VXString {
public:
    VXString() = default;
    VXString(VXCSTR text) { append(text); }
    explicit VXString(std::wstring_view text) { *this += text; }
    /// Converts 8-bit text; see vxCode2Unicode.
    explicit VXString(const char* text, VXUINT32 length = VX_NPOS, VXUINT32 codePage = VX_CP_ANSI);
    explicit VXString(std::string_view text, VXUINT32 codePage = VX_CP_ANSI);
    VXString(const VXString& other) { *this = other; }
    VXString(VXString&& other) noexcept = default;

    VXString& operator=(const VXString& other);
    VXString& operator=(VXString&& other) noexcept = default;
    VXString& operator=(VXCSTR text);

    VXString& operator+=(const VXString& other);
    VXString& operator+=(VXCSTR text) { return append(text); }
    VXString& operator+=(std::wstring_view text);
    VXString& operator+=(VXCHAR character) { return append(&character, 1); }
    VXString& append(VXCSTR text, VXUINT32 length = VX_NPOS);
    VXString& append(const char* text, VXUINT32 length = VX_NPOS, VXUINT32 codePage = VX_CP_ANSI);
    /// Raises VX_E_INVALID_PARAMETER when `index` is beyond the length.
    VXString& insert(VXUINT32 index, VXCSTR text, VXUINT32 length = VX_NPOS);

    /// Takes over a block of `size` bytes from the C allocator that holds a terminated text.
    void attach(void* block, VXUINT32 size) { m_buffer.assign(block, size, false); }
    char* detach() noexcept { return m_buffer.detach(); }
    /// Makes the string unset. (The question is `isEmpty`.)
    void empty() noexcept { m_buffer.release(); }
    /// Makes room for `characters` and a terminator, keeping the text.
    void reallocate(VXUINT64 characters);
    /// Ends the text after `length` characters; nothing when the block is shorter.
    void truncate(VXUINT32 length) noexcept;

    VXUINT32 length() const noexcept { return length(str()); }
    VXUINT32 capacity() const noexcept { return !m_buffer ? 0 : m_buffer.size() / sizeof(VXCHAR) - 1; }
    VXBOOL isEmpty() const noexcept { return !m_buffer || *str() == 0; }
    /// True when the string is unset.
    bool operator!() const noexcept { return !m_buffer; }

    /// The text, null when unset.
    VXCSTR str() const noexcept { return static_cast<VXCSTR>(m_buffer.base()); }
    operator VXCSTR() const noexcept { return str(); }
    /// The text, L"" when unset.
    VXCSTR c_str() const noexcept { return !m_buffer ? L"" : str(); }
    std::wstring_view view() const noexcept { return c_str(); }
    /// The block, for writing up to `capacity()` characters and a terminator.
    VXSTR data() noexcept { return static_cast<VXSTR>(m_buffer.base()); }

    int compareTo(VXCSTR text, VXUINT32 count = VX_NPOS) const noexcept { return compare(str(), text, count); }
    int compareToIgnoreCase(VXCSTR text, VXUINT32 count = VX_NPOS) const noexcept
    {
        return compareIgnoreCase(str(), text, count);
    }
    bool operator==(VXCSTR text) const noexcept { return compareTo(text) == 0; }
    bool operator==(const VXString& other) const noexcept { return compareTo(other) == 0; }
    std::strong_ordering operator<=>(VXCSTR text) const noexcept { return compareTo(text) <=> 0; }
    std::strong_ordering operator<=>(const VXString& other) const noexcept { return compareTo(other) <=> 0; }

    VXUINT32 indexOf(VXCHAR character, VXUINT32 start = 0) const noexcept { return indexOf(str(), character, start); }
    VXUINT32 indexOf(VXCSTR pattern, VXUINT32 start = 0) const noexcept { return indexOf(str(), pattern, start); }
    /// The last `character` at or after `start`.
    VXUINT32 lastIndexOf(VXCHAR character, VXUINT32 start = 0) const noexcept
    {
        return lastIndexOf(str(), character, start, VX_NPOS);
    }
    VXBOOL startsWith(VXCSTR text, VXUINT32 count = VX_NPOS) const noexcept;
    VXBOOL endsWith(VXCSTR text, VXUINT32 count = VX_NPOS) const noexcept;
    VXBOOL startsWith(VXCHAR character) const noexcept { return !isEmpty() && *str() == character; }
    VXBOOL endsWith(VXCHAR character) const noexcept { return view().ends_with(character); }

    /// Appends at most `count` characters from `index` to `out`. Raises VX_E_NOT_INITIALIZED when this string is
    /// empty and VX_E_INVALID_PARAMETER when `index` is beyond its length.
    VXString& mid(VXString& out, VXUINT32 index, VXUINT32 count = VX_NPOS) const;
    /// What `mid` gives, as a new string.
    VXString substring(VXUINT32 start, VXUINT32 count = VX_NPOS) const;

    /// Replaces every occurrence, left to right; the replacement is not searched again.
    VXString& findAndReplace(VXCSTR find, VXCSTR replace);
    VXString& findAndReplace(VXCHAR find, VXCHAR replace) noexcept;
    VXString& trim() noexcept;
    VXString& toLower() noexcept;
    VXString& toUpper() noexcept;

    /// Converts to terminated 8-bit text; see vxUnicode2Code. The text of a secret marks `out` as secret.
    const char* convertToMultiByte(VXBuffer& out, VXUINT32* length, VXUINT32 codePage) const;
    const char* convertToAnsi(VXBuffer& out, VXUINT32* length = nullptr) const
    {
        return convertToMultiByte(out, length, VX_CP_ANSI);
    }

    /// From now on every block is cleansed before it is let go of, in copies of this string too.
    void markSecret() noexcept { m_buffer.markSecret(); }
    VXBOOL isSecret() const noexcept { return m_buffer.isSecret(); }

    // These accept null texts: a null text has length 0, sorts first and contains nothing.
    static VXUINT32 length(VXCSTR text) noexcept;
    static int compare(VXCSTR a, VXCSTR b, VXUINT32 count = VX_NPOS) noexcept;
    static int compareIgnoreCase(VXCSTR a, VXCSTR b, VXUINT32 count = VX_NPOS) noexcept;
    static int compareCollate(VXCSTR a, VXCSTR b) noexcept;
    static VXUINT32 indexOf(VXCSTR text, VXCHAR character, VXUINT32 start) noexcept;
    static VXUINT32 indexOf(VXCSTR text, VXCSTR pattern, VXUINT32 start) noexcept;
    static VXUINT32 lastIndexOf(VXCSTR text, VXCHAR character, VXUINT32 start, VXUINT32 end) noexcept;
    /// The first and the last character of `text` that occurs in `set`.
    static VXUINT32 tokenIndex(VXCSTR text, VXCSTR set, VXUINT32 start = 0) noexcept;
    static VXUINT32 lastTokenIndex(VXCSTR text, VXCSTR set, VXUINT32 start = 0, VXUINT32 end = VX_NPOS) noexcept;

protected:
    VXBuffer m_buffer;

private:
    VXBOOL owns(VXCSTR text) const noexcept;
    void inheritSecrecy(const VXString& source) noexcept;
};

inline VXString operator+(VXString left, const VXString& right)
{
    left += right;
    return left;
}

inline VXString operator+(VXString left, VXCSTR right)
{
    left += right;
    return left;
}

/// A text that may be null, as a view.
inline std::wstring_view vxView(VXCSTR text) noexcept
{
    return text ? text : L"";
}

/// A text that may be null, as 8-bit text for the system or a library. Not for secrets: the result is not cleansed.
std::string vxNarrow(VXCSTR text, VXUINT32 codePage = VX_CP_ANSI);

/// A string for passphrases and PINs: secret from the start.
class VXSimpleSecureString : public VXString {
public:
    VXSimpleSecureString() noexcept { markSecret(); }
    explicit VXSimpleSecureString(VXCSTR text) : VXSimpleSecureString() { append(text); }
    using VXString::operator=;

    /// Overwrites the text and keeps the block.
    void cleanse() noexcept { vxCleanseMemory(m_buffer.base(), m_buffer.size()); }
};

template <>
struct std::hash<VXString> {
    std::size_t operator()(const VXString& text) const noexcept { return std::hash<std::wstring_view>()(text.view()); }
};
