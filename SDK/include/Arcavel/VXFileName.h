#pragma once

// Takes file names and paths apart and puts them together again. The only separator is "/". Nothing here touches the
// file system. Bad arguments raise VX_E_INVALID_PARAMETER.

#include <Arcavel/VXString.h>

enum VX_NAME_CONVERT : VXUINT32 {
    VX_NAME_CONVERT_NONE = 0,
    VX_NAME_CONVERT_DOS = 1, ///< 8.3 names with a "~1" tail
    VX_NAME_CONVERT_OS2 = 2, ///< names cut to 8.3
};

/// How much of a path is stored.
enum VX_PATH_STORE : VXUINT32 {
    VX_PATH_STORE_NONE = 0,     ///< the name only
    VX_PATH_STORE_RELATIVE = 1, ///< the path below a base folder
    VX_PATH_STORE_SPECIFY = 2,  ///< the path below the folder that the user named
    VX_PATH_STORE_FULL = 3,
};

/// A set of operating systems.
enum VX_OS : VXUINT32 {
    VX_OS_NONE = 0,
    VX_OS_DOS_FAMILY = 0x000F,
    VX_OS_HOST = 0x1000,
    VX_OS_UNIX_FAMILY = 0x7FF0,
};

/// Flags of vxFileNameTrimName. In its result each bit says that the name had what the flag is about.
inline constexpr VXUINT32 VX_TRIM_REMOVE_ROOT = 0x01;
inline constexpr VXUINT32 VX_TRIM_UNRESOLVED_PARENT = 0x02; ///< result only: ".." climbed above the start
inline constexpr VXUINT32 VX_TRIM_REMOVE_TRAILING_SLASH = 0x04;
inline constexpr VXUINT32 VX_TRIM_REMOVE_DRIVE = 0x08;
inline constexpr VXUINT32 VX_TRIM_REPLACE_INVALID = 0x10; ///< always on for a DOS-family system
inline constexpr VXUINT32 VX_TRIM_LIMIT_LENGTH = 0x20;
/// The result holds the number of unresolved ".." components from this bit upwards.
inline constexpr unsigned VX_TRIM_PARENT_COUNT_SHIFT = 16;

/// Converts MS-DOS attribute bits to a bare Unix mode, or back. Within one family the word stays as it is.
VXUINT32 vxFileNameConvertAttributes(VXUINT32 attributes, VX_OS from, VX_OS to);

/// Converts a path to short names and turns its backslashes into slashes.
void vxFileNameConvertPath(VXString& path, VX_NAME_CONVERT conversion);
/// "verylongname.html" gives "VERYLO~1.HTM". A folder's slash counts as one of its characters.
void vxFileNameMakeShortDOS(VXString& shortName, VXCSTR longName);
/// "verylongname.html" gives "VERYLONG.HTM".
void vxFileNameMakeShortOS2(VXString& shortName, VXCSTR longName);

/// Turns a name into its next numbered variant: "a.txt" into "a(1).txt", or with a conversion "A.TXT" into "A~1.TXT"
/// (DOS) or "A1.TXT" (OS/2).
void vxFileNameIncrementName(VXString& name, VX_NAME_CONVERT conversion);
/// The same within a buffer of `capacity` characters, the terminator included. A result that does not fit raises.
VXSTR vxFileNameIncrementName(VXSTR name, VXUINT32 capacity, VX_NAME_CONVERT conversion);
VXSTR vxFileNameIncrementLongName(VXSTR name, VXUINT32 capacity);
VXSTR vxFileNameIncrementShortName(VXSTR name, VXUINT32 capacity, VX_NAME_CONVERT conversion);

/// Joins with a slash unless `folder` is empty or ends in one. Either text may lie in `path`.
void vxFileNameMakePath(VXString& path, VXCSTR folder, VXCSTR name);
/// Where the last component begins; it keeps a trailing slash ("a/b/" gives "b/"), but "/" gives "".
VXCSTR vxFileNameFindName(VXCSTR path, VXUINT32 length = VX_NPOS);

/// "a/b/c" has 3 components, "/a" 2, "a/" 1 and "" none.
VXUINT32 vxFileNameGetPathComponentCount(VXCSTR path);
/// One component with the slash that ends it. False when there are too few.
VXBOOL vxFileNameGetPathComponent(VXString& component, VXCSTR path, VXUINT32 index);
/// The first `count` components with their slashes. False when there are too few.
VXBOOL vxFileNameGetPathComponents(VXString& leading, VXCSTR path, VXUINT32 count);

/// The path up to its extension's dot. Without `bareNamesToo`, a name that has no folder part keeps its extension.
void vxFileNameGetNameWithoutExtension(VXString& stem, VXCSTR name, VXUINT32 length = VX_NPOS,
                                       bool bareNamesToo = true);

/// For a DOS-family system, replaces the characters that it forbids by underscores. Returns how many there were.
VXUINT32 vxFileNameReplaceInvalid(VXSTR text, VXUINT32 length, VXUINT32 os);

/// Normalises a path: drops empty and "." folders, and lets each ".." folder remove the one before it, or drops it
/// when there is none. A final "." or ".." stays. Returns VX_TRIM_* bits and the count of dropped "..".
VXUINT32 vxFileNameTrimName(VXString& newName, VXCSTR name, VXUINT32 os, VXUINT32 flags);
/// Whether vxFileNameTrimName would leave the path as it is, but for a trailing slash that the flags drop. Such a path
/// has no leading slash, no empty, "." or ".." component and nothing that the system or the flags would change.
bool vxFileNameIsTrimmed(std::wstring_view path, VXUINT32 os, VXUINT32 flags);

/// The part of `fullPath` that `store` keeps, normalised and without a leading slash. A path that does not lie below
/// `basePath` (may be null) is kept whole.
void vxFileNameTrimPath(VXString& trimmed, VX_PATH_STORE store, VXCSTR basePath, VXCSTR fullPath);
