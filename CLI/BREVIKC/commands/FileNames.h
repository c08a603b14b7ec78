#pragma once

// Questions about the files that the user names.

#include <Arcavel/VXFileSystem.h>
#include <Arcavel/VXItemFilter.h>
#include <Arcavel/VXString.h>

#include <optional>

/// The name that stands for standard input or output.
inline constexpr VXCHAR kStandardStream[] = L"-";

/// Whether the text holds a "*" or "?" that no backslash makes literal.
bool hasWildCard(std::wstring_view text);
/// The pattern that matches only this name.
VXString escapeWildCards(std::wstring_view name);
/// The name that a pattern without wildcards stands for.
VXString unescapeWildCards(std::wstring_view pattern);

/// From the last dot of the last component on; empty when that has none. A backslash separates components too.
std::wstring_view getExtension(std::wstring_view name);
/// Up to and including the last slash.
VXString getFolderOf(std::wstring_view path);
/// An empty folder stays empty.
VXString withTrailingSlash(VXString folder);

/// Whether the name is taken, even if only by a dangling link.
bool entryExists(VXCSTR name);
/// Whether the name leads to a regular file, through any links.
bool isRegularFile(const VXString& path);
/// What keeps a file from being made in the folder of `path`, as a file written anew beside its place and then given
/// its name needs: the system's errno; 0 where it can be, or where the folder is not there, which making it will tell.
int refusalToMakeBeside(const VXString& path);
/// Whether a name or pattern of files to add finds anything, whatever a filter would say of it. It searches again, so
/// it is for the names that have added nothing.
bool leadsAnywhere(const VXString& name, bool recurse);
/// The file types that the selection would need as well to take the entry of this name, itself and not what a link
/// leads to; none when nothing is there or its type is not what turns it away.
VXUINT32 getTypesLeftOut(const VXItemFilter& selection, VXCSTR name);
/// Of the file that the name leads to.
std::optional<VXFileIdentity> identityOf(VXCSTR name);
/// Whether both names lead to one file that exists.
bool isSameFile(VXCSTR a, VXCSTR b);
