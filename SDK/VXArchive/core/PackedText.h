#pragma once

#include <Arcavel/VXString.h>

#include <memory>
#include <string_view>

/// A text held for long and read seldom, such as the path of each file that an archive is to take: one byte for each
/// character when they are all ASCII, as most paths are, and the wide characters as they are otherwise. A short ASCII
/// text, such as the name of a file, lives in the object itself. `text` gives back exactly what was stored. Not for
/// secrets: the bytes are not wiped.
class PackedText {
public:
    PackedText() = default;
    explicit PackedText(VXCSTR text);
    explicit PackedText(std::wstring_view text);

    VXString text() const;
    /// Appends the text to `out`, which stays unset if both are empty.
    void appendTo(VXString& out) const;

private:
    static constexpr VXUINT32 kInline = 11;

    const char* bytes() const { return m_heap ? m_heap.get() : m_inline; }

    std::unique_ptr<char[]> m_heap; ///< The ASCII characters, or the bytes of the wide ones; null when inline.
    VXUINT32 m_length = 0;          ///< In characters.
    bool m_wide = false;
    char m_inline[kInline] = {};
};
