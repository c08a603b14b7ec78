#pragma once

// Small helpers for names, shared by the files of this folder.

#include <string>
#include <string_view>

/// Appends a slash unless the path ends in one.
inline void endInSlash(std::wstring& path)
{
    if (!path.ends_with(L'/'))
        path += L'/';
}

/// The root folder keeps its slash.
template <typename Char>
void dropTrailingSlashes(std::basic_string<Char>& path)
{
    while (path.size() > 1 && path.back() == Char{'/'})
        path.pop_back();
}

/// Everything up to and including the last slash; empty when there is none.
inline std::wstring_view folderPartOf(std::wstring_view path)
{
    return path.substr(0, path.rfind(L'/') + 1);
}
