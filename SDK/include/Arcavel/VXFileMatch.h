#pragma once

// Wildcard matching. Characters are compared exactly; there are no character classes.
// A null name or pattern raises VX_E_INVALID_PARAMETER.

#include <Arcavel/VXString.h>

#include <string_view>
#include <vector>

inline constexpr VXUINT32 VX_FILE_MATCH_UNIX = 0;
inline constexpr VXUINT32 VX_FILE_MATCH_DOS = 1;
inline constexpr VXUINT32 VX_FILE_MATCH_PATH = 3;

/// Matches by the rules that `type` selects; an unknown type means the Unix rules.
VXBOOL vxFileMatch(VXCSTR name, VXCSTR pattern, VXUINT32 type = VX_FILE_MATCH_UNIX);

/// "*" is any text (slashes and leading dots too), "?" any one character; a backslash makes the next one literal.
VXBOOL vxFileMatchUnix(VXCSTR name, VXCSTR pattern);

/// No escapes; "?" matches nothing at a dot or at the end, and a name without a dot matches "*.*".
VXBOOL vxFileMatchDos(VXCSTR name, VXCSTR pattern);

/// The rules of FileMatchPath.
VXBOOL vxFileMatchPath(VXCSTR name, VXCSTR pattern);

/// True when the Unix rules let `pattern` match nothing but its own text.
VXBOOL vxFileMatchIsLiteral(std::wstring_view pattern);

/// A compiled path pattern: each component matches by the Unix rules, and the component "**" stands for any number of
/// whole components. Empty components do not count. Immutable, so threads may share it.
class FileMatchPath {
public:
    explicit FileMatchPath(VXCSTR pattern);

    VXBOOL match(VXCSTR name) const;
    /// Matches a name that parsePath has split.
    VXBOOL match(const std::vector<VXString>& components) const;

    /// Replaces `list` by the non-empty components of `path` and returns their number.
    static VXUINT32 parsePath(VXCSTR path, std::vector<VXString>& list);

private:
    std::vector<VXString> m_components;
};
