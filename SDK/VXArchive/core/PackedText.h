#pragma once

#include <Arcavel/VXString.h>

#include <memory>

/// A text held for long and read seldom, such as the path of each file that an archive is to take: one byte for each
/// character when they are all ASCII, as most paths are, and the wide characters as they are otherwise. `text` gives
/// back exactly what was stored. Not for secrets: the bytes are not wiped.
class PackedText {
public:
    PackedText() = default;
    explicit PackedText(VXCSTR text);

    VXString text() const;

private:
    std::unique_ptr<char[]> m_bytes; ///< The ASCII characters, or the bytes of the wide ones.
    VXUINT32 m_length = 0;           ///< In characters.
    bool m_wide = false;
};
